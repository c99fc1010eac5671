/*
 * Runs the stereo input through the distortion core, or copies it when the effect is off or fully
 * dry. OnPinChanged picks the state and loads the core's settings, and RenderState sends the
 * frames to the matching method. The modulated path is the static one cut into short chunks, with
 * the controls loaded before each. The core must get its sample rate from PrepareModule before it
 * processes.
 */
#include "pravex/fx/CModDistortion.h"

#include <algorithm>

#include "pravex/fx/EffectPins.h"

bool CModDistortion::GetPinProperties(int index, PinProperties* out)
{
    switch (index) {
    case kInputL: *out = {&m_inputL, kPinInput, kPinAudio, "InputL", 0, 0}; return true;
    case kInputR: *out = {&m_inputR, kPinInput, kPinAudio, "InputR", 0, 0}; return true;
    case kAmount: *out = {&m_amount, kPinInput, kPinAudio, "Amount", 0, 0}; return true;
    case kDryWet: *out = {&m_dryWet, kPinInput, kPinAudio, "DryWet", 0, 0}; return true;
    case kMode: *out = {&m_mode, kPinInput, kPinInt, "Mode", 0, 0}; return true;
    case kOnOff: *out = {&m_onOff, kPinInput, kPinInt, "OnOff", 0, 0}; return true;
    case kOutputL: *out = {&m_outputL, kPinOutput, kPinAudio, "OutputL", 0, 0}; return true;
    case kOutputR: *out = {&m_outputR, kPinOutput, kPinAudio, "OutputR", 0, 0}; return true;
    default: return false;
    }
}

void CModDistortion::PrepareModule()
{
    m_core.Setup(getSampleRate());
    m_core.SetType(m_mode);
}

void CModDistortion::OnPinChanged(CPin* pin)
{
    if (fxpins::InputsSilent(*this, kInputL, kInputR)) {
        // Each event with silent inputs starts a full block of zeros again, whatever state the
        // outputs were in.
        m_silenceLeft = m_blockSize;
        SetProcessState(kStateHold);
        fxpins::SendOutputs(*this, kOutputL, kOutputR, StateStatic);
        return;
    }
    fxpins::SendOutputs(*this, kOutputL, kOutputR, StateDynamic);
    if (GetPin(kDryWet)->getValue() == 0.f || m_onOff == 0) {
        // Returning here leaves the core's type and parameters as they were; the next event that
        // leads to a run state sets both before the core processes again.
        SetProcessState(kStateBypass);
        return;
    }
    // A change of type presets the oversampler: to silence, or to the bit-crusher's level.
    m_core.SetType(m_mode);
    SetParameters(GetPin(kAmount)->getValue(), GetPin(kDryWet)->getValue());
    SetProcessState(fxpins::AnyDynamic(*this, {kAmount, kDryWet}) ? kStateModulated : kStateRun);
}

void CModDistortion::RenderState(int start, int frames)
{
    switch (m_processState) {
    case kStateHold: ProcessHold(start, frames); break;
    case kStateRun: ProcessRun(start, frames); break;
    case kStateModulated: ProcessRunModulated(start, frames); break;
    case kStateBypass: ProcessBypass(start, frames); break;
    default: break;
    }
}

void CModDistortion::ProcessRun(int start, int frames)
{
    m_core.Process(m_inputL + start, m_inputR + start, m_outputL + start, m_outputR + start,
                   frames);
}

// (frames - 1) / 4 chunks of 4 frames, then a last chunk of the remaining 1 to 4; each chunk
// reads the controls at its first frame.
void CModDistortion::ProcessRunModulated(int start, int frames)
{
    const int end = start + frames;
    // Nine frames give chunks of 4, 4 and 1, eight give 4 and 4; std::min keeps the last chunk
    // inside the call.
    for (int i = start; i < end; i += kControlChunk) {
        SetParameters(m_amount[i], m_dryWet[i]);
        ProcessRun(i, std::min(kControlChunk, end - i));
    }
}

void CModDistortion::ProcessBypass(int start, int frames)
{
    fxpins::CopyThrough(m_inputL, m_inputR, m_outputL, m_outputR, start, frames);
}

void CModDistortion::ProcessHold(int start, int frames)
{
    // The first call that finds no zeros owed only changes the state and writes nothing.
    if (m_silenceLeft > 0)
        fxpins::WriteSilence(m_outputL, m_outputR, start, frames, m_silenceLeft);
    else
        SetProcessState(kStateIdle);
}
