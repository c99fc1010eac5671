/*
 * Chooses the cheapest way to form the product each time a pin changes, then renders that way
 * until the next change. OnPinChanged sets the process state along with the constant, source or
 * countdown it needs, and RenderState dispatches on that state. Only the hold render ends by
 * itself.
 */
#include "pravex/modules/CModMultiply.h"

#include <algorithm>

bool CModMultiply::GetPinProperties(int index, PinProperties* out)
{
    switch (index) {
    case kOnOff: *out = {&m_onOff, kPinInput, kPinInt, "OnOff", 0, 0}; return true;
    case kInput1: *out = {&m_input1, kPinInput, kPinAudio, "Input1", 0, 0}; return true;
    case kInput2: *out = {&m_input2, kPinInput, kPinAudio, "Input2", 0, 0}; return true;
    case kOutput: *out = {&m_output, kPinOutput, kPinAudio, "Output", 0, 0}; return true;
    default: return false;
    }
}

void CModMultiply::OnPinChanged(CPin* pin)
{
    CPin* out = GetPin(kOutput);
    CPin* in1 = GetPin(kInput1);
    CPin* in2 = GetPin(kInput2);
    const bool dyn1 = in1->GetState() == StateDynamic;
    const bool dyn2 = in2->GetState() == StateDynamic;
    if (m_onOff == 0) {
        m_constant = 0.f;
        m_processState = kStateHold;
        // If the output already rests at 0 the countdown is not restarted: ProcessHold writes just
        // the frames still owed, or goes idle on its next call.
        if (out->GetState() == StateStatic && out->getValue() == 0.f)
            return;
        m_holdCountdown = m_blockSize;
        out->SendState(m_position, StateStatic);
    } else if (dyn1 && !dyn2) {
        // Keeping the moving input's buffer here lets one render serve both mixed cases, whichever
        // input is the static one.
        m_dynamicSource = m_input1;
        m_constant = in2->getValue();
        m_processState = kStateScaled;
        out->SendState(m_position, StateDynamic);
    } else if (dyn2 && !dyn1) {
        m_dynamicSource = m_input2;
        m_constant = in1->getValue();
        m_processState = kStateScaled;
        out->SendState(m_position, StateDynamic);
    } else if (dyn1 && dyn2) {
        m_processState = kStateRun;
        out->SendState(m_position, StateDynamic);
    } else {
        // Inputs of 0.5 and 0.25 give 0.125, written for one block.
        m_constant = in1->getValue() * in2->getValue();
        m_holdCountdown = m_blockSize;
        m_processState = kStateHold;
        out->SendState(m_position, StateStatic);
    }
}

void CModMultiply::RenderState(int start, int frames)
{
    switch (m_processState) {
    case kStateRun: ProcessRun(start, frames); break;
    case kStateScaled: ProcessScaled(start, frames); break;
    case kStateHold: ProcessHold(start, frames); break;
    default: break;
    }
}

void CModMultiply::ProcessRun(int start, int frames)
{
    for (int i = start; i < start + frames; ++i)
        m_output[i] = m_input1[i] * m_input2[i];
}

void CModMultiply::ProcessScaled(int start, int frames)
{
    for (int i = start; i < start + frames; ++i)
        m_output[i] = m_dynamicSource[i] * m_constant;
}

void CModMultiply::ProcessHold(int start, int frames)
{
    // Idling comes one call after the last write. With a block of 64 and slices of 40 and 24, the
    // countdown goes 64, 24, 0, and the third call deactivates.
    if (m_holdCountdown < 1) {
        m_processState = kStateIdle;
        Deactivate();
        return;
    }
    const int k = std::min(m_holdCountdown, frames);
    m_holdCountdown -= k;
    std::fill(m_output + start, m_output + start + k, m_constant);
}
