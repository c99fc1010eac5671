/*
 * Adds two buffers frame by frame, and stops working once a constant sum has been written for a
 * block. OnPinChanged chooses between the two modes at its events, and RenderState follows
 * m_processState.
 */
#include "pravex/modules/CModAdd.h"

#include <algorithm>

bool CModAdd::GetPinProperties(int index, PinProperties* out)
{
    switch (index) {
    case kInput1: *out = {&m_input1, kPinInput, kPinAudio, "Input1", 0, 0}; return true;
    case kInput2: *out = {&m_input2, kPinInput, kPinAudio, "Input2", 0, 0}; return true;
    case kOutput: *out = {&m_output, kPinOutput, kPinAudio, "Output", 0, 0}; return true;
    default: return false;
    }
}

void CModAdd::OnPinChanged(CPin* pin)
{
    CPin* out = GetPin(kOutput);
    if (GetPin(kInput1)->GetState() != StateDynamic && GetPin(kInput2)->GetState() != StateDynamic) {
        // Renewed at each event that finds both inputs static, so a changed constant is written
        // for a full block again.
        m_holdCountdown = m_blockSize;
        m_processState = kStateHold;
        out->SendState(m_position, StateStatic);
    } else {
        m_processState = kStateRun;
        out->SendState(m_position, StateDynamic);
    }
}

void CModAdd::RenderState(int start, int frames)
{
    if (m_processState == kStateRun)
        ProcessRun(start, frames);
    else if (m_processState == kStateHold)
        ProcessHold(start, frames);
}

void CModAdd::ProcessRun(int start, int frames)
{
    for (int i = start; i < start + frames; ++i)
        m_output[i] = m_input1[i] + m_input2[i];
}

void CModAdd::ProcessHold(int start, int frames)
{
    // Idling waits for the call after the countdown has run out, so the last sums are in the
    // buffer before the module deactivates.
    if (m_holdCountdown < 1) {
        m_processState = kStateIdle;
        Deactivate();
        return;
    }
    const int k = std::min(m_holdCountdown, frames);
    m_holdCountdown -= k;
    ProcessRun(start, k);
}
