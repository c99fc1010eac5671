/*
 * Runs a chorus as a state machine that puts itself to sleep when nothing is left to hear.
 * OnPinChanged picks the state from input silence, the on/off pin and the mode, and RenderState
 * passes each run of frames to that state's handler. With the effect on, silent input leads from
 * tail to hold and then to idle. PrepareModule has to come first, as it gives the core its sample
 * rate.
 */
#include "pravex/fx/CModChorus.h"

#include <algorithm>

#include "pravex/fx/EffectPins.h"

// Hands out the addresses of the pin members, so that a connection can write straight into them.
// For an index outside 0 to 11, out is left untouched.
bool CModChorus::GetPinProperties(int index, PinProperties* out)
{
    switch (index) {
    case kInputL: *out = {&m_inputL, kPinInput, kPinAudio, "InputL", 0, 0}; return true;
    case kInputR: *out = {&m_inputR, kPinInput, kPinAudio, "InputR", 0, 0}; return true;
    case kDelay: *out = {&m_delay, kPinInput, kPinAudio, "Delay", 0, 0}; return true;
    case kAmp: *out = {&m_amp, kPinInput, kPinAudio, "Amp", 0, 0}; return true;
    case kFreq: *out = {&m_freq, kPinInput, kPinAudio, "Freq", 0, 0}; return true;
    case kFeedback: *out = {&m_feedback, kPinInput, kPinAudio, "Feedback", 0, 0}; return true;
    case kStereo: *out = {&m_stereo, kPinInput, kPinAudio, "Stereo", 0, 0}; return true;
    case kDryWet: *out = {&m_dryWet, kPinInput, kPinAudio, "DryWet", 0, 0}; return true;
    case kOnOff: *out = {&m_onOff, kPinInput, kPinInt, "OnOff", 0, 0}; return true;
    case kOutputL: *out = {&m_outputL, kPinOutput, kPinAudio, "OutputL", 0, 0}; return true;
    case kOutputR: *out = {&m_outputR, kPinOutput, kPinAudio, "OutputR", 0, 0}; return true;
    case kMode: *out = {&m_mode, kPinInput, kPinInt, "Mode", 0, 0}; return true;
    default: return false;
    }
}

void CModChorus::PrepareModule()
{
    m_silenceLeft = 0;
    m_core.Setup(getSampleRate());
    m_lfosStarted = false;
    m_freqModulated = false;
    m_random.SetRange(0.f, 1.f);
}

CChorusCore::Controls CModChorus::Controls() const
{
    // The order must match what CChorusCore::Controls expects. Built anew for each render call, so
    // it carries the current pin buffers.
    return {m_delay, m_amp, m_freq, m_feedback, m_stereo, m_dryWet, m_freqModulated};
}

void CModChorus::EnterHold()
{
    m_silenceLeft = m_blockSize;
    fxpins::SendOutputs(*this, kOutputL, kOutputR, StateStatic);
    m_core.Clear();
}

void CModChorus::OnPinChanged(CPin* pin)
{
    fxpins::SendOutputs(*this, kOutputL, kOutputR, StateDynamic);
    const bool silent = fxpins::InputsSilent(*this, kInputL, kInputR);
    // Silence is tested before bypass: switched off with silent input, the module goes to hold and
    // can sleep instead of copying silence through.
    if (silent && m_onOff != 0) {
        SetProcessState(kStateTail);
        return;
    }
    if (silent) {
        SetProcessState(kStateHold);
        if (GetPin(kOutputL)->GetState() != StateStatic)
            EnterHold();
        return;
    }
    if (m_onOff == 0) {
        SetProcessState(kStateBypass);
        return;
    }
    // A mode change, or the first change after the module slept, restarts the LFOs from a
    // fresh random phase.
    if ((pin && pin->GetIndex() == kMode) || !m_lfosStarted)
        m_core.StartLfos(m_random.Next());
    m_lfosStarted = true;
    m_core.SetRate(GetPin(kFreq)->getValue());
    // SetRate gets a single value; this flag tells the core that the Freq pin is dynamic.
    m_freqModulated = GetPin(kFreq)->GetState() == StateDynamic;
    SetProcessState(m_mode == 0 ? kStateSingle : kStateDual);
}

void CModChorus::ClearState(bool toHold)
{
    m_core.Clear();
    // Without toHold the current state goes on rendering from the emptied lines.
    if (!toHold)
        return;
    SetProcessState(kStateHold);
    // Outputs already static are not given another block of silence. The left pin stands for both,
    // since SendOutputs is called for the pair.
    if (GetPin(kOutputL)->GetState() != StateStatic) {
        m_silenceLeft = m_blockSize;
        fxpins::SendOutputs(*this, kOutputL, kOutputR, StateStatic);
    }
}

void CModChorus::RenderState(int start, int frames)
{
    switch (m_processState) {
    case kStateSingle: ProcessRun(start, frames); break;
    case kStateDual: ProcessRunDual(start, frames); break;
    case kStateTail: ProcessTail(start, frames); break;
    case kStateBypass: ProcessBypass(start, frames); break;
    case kStateHold: ProcessHold(start, frames); break;
    default: break;
    }
}

void CModChorus::ProcessRun(int start, int frames)
{
    m_core.ProcessSingle(m_inputL, m_inputR, m_outputL, m_outputR, Controls(), start, frames);
}

void CModChorus::ProcessRunDual(int start, int frames)
{
    m_core.ProcessDual(m_inputL, m_inputR, m_outputL, m_outputR, Controls(), start, frames);
}

// The lines ring out with the input silent. The end test looks at the first rendered sample of
// each output only.
void CModChorus::ProcessTail(int start, int frames)
{
    // The tail state does not record which algorithm was running, so the mode pin decides.
    if (m_mode == 0)
        ProcessRun(start, frames);
    else
        ProcessRunDual(start, frames);
    // With no frames rendered, the sample at start would not be this call's output.
    if (frames <= 0)
        return;
    if (fxpins::IsAudible(ReadAt(m_outputL, start)) ||
        fxpins::IsAudible(ReadAt(m_outputR, start)))
        return;
    m_silenceLeft = m_blockSize;
    fxpins::WriteSilence(m_outputL, m_outputR, start, frames, m_silenceLeft);
    fxpins::SendOutputs(*this, kOutputL, kOutputR, StateStatic);
    SetProcessState(kStateHold);
}

void CModChorus::ProcessBypass(int start, int frames)
{
    fxpins::CopyThrough(m_inputL, m_inputR, m_outputL, m_outputR, start, frames);
}

void CModChorus::ProcessHold(int start, int frames)
{
    if (m_silenceLeft > 0) {
        fxpins::WriteSilence(m_outputL, m_outputR, start, frames, m_silenceLeft);
        return;
    }
    // Reached once no silence is owed. Clearing the flag gives the LFOs a new random phase on
    // waking; bypass leaves it set, so switching off and on without sleeping does not restart
    // them.
    m_lfosStarted = false;
    SetProcessState(kStateIdle);
    Deactivate();
}
