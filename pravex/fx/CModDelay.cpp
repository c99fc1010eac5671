/*
 * Feeds the stereo input through CDelayCore and decides when the echoes have died away.
 * OnPinChanged passes the changed control to the core and picks the state; both run methods render
 * and end in CheckSilence, which can move the module to hold, from where ProcessHold takes it to
 * idle. m_clear records that the core has been muted, so that repeated events while off do not
 * mute it again. PrepareModule must come before the methods that use m_core, because it creates
 * the core.
 */
#include "pravex/fx/CModDelay.h"

#include <algorithm>

#include "pravex/fx/EffectPins.h"

bool CModDelay::GetPinProperties(int index, PinProperties* out)
{
    switch (index) {
    case kInputL: *out = {&m_inputL, kPinInput, kPinAudio, "InputL", 0, 0}; return true;
    case kInputR: *out = {&m_inputR, kPinInput, kPinAudio, "InputR", 0, 0}; return true;
    case kDelayL: *out = {&m_delayL, kPinInput, kPinAudio, "DelayL", 0, 0}; return true;
    case kDelayR: *out = {&m_delayR, kPinInput, kPinAudio, "DelayR", 0, 0}; return true;
    case kDryWet: *out = {&m_dryWet, kPinInput, kPinAudio, "DryWet", 0, 0}; return true;
    case kFeedback: *out = {&m_feedback, kPinInput, kPinAudio, "Feedback", 0, 0}; return true;
    case kWidth: *out = {&m_width, kPinInput, kPinAudio, "Width", 0, 0}; return true;
    case kSpread: *out = {&m_spread, kPinInput, kPinAudio, "Spread", 0, 0}; return true;
    case kSmearing: *out = {&m_smearing, kPinInput, kPinAudio, "Smearing", 0, 0}; return true;
    case kLPFreq: *out = {&m_lpFreq, kPinInput, kPinAudio, "LPFreq", 0, 0}; return true;
    case kHPFreq: *out = {&m_hpFreq, kPinInput, kPinAudio, "HPFreq", 0, 0}; return true;
    case kMode: *out = {&m_mode, kPinInput, kPinInt, "Mode", 0, 0}; return true;
    case kOnOff: *out = {&m_onOff, kPinInput, kPinInt, "OnOff", 0, 0}; return true;
    case kOutputL: *out = {&m_outputL, kPinOutput, kPinAudio, "OutputL", 0, 0}; return true;
    case kOutputR: *out = {&m_outputR, kPinOutput, kPinAudio, "OutputR", 0, 0}; return true;
    default: return false;
    }
}

void CModDelay::PrepareModule()
{
    // The core is built for one sample rate, so preparing again replaces it together with its
    // contents; the members below are reset to match the new core.
    m_core = std::make_unique<CDelayCore>(getSampleRate());
    m_clear = true;
    m_delayCountdown = 0;
    m_shorterDelay = 0;
    m_feedbackValue = 0.f;
}

// The control mapping of one pin, read from its buffer at frame.
void CModDelay::ApplyControl(int index, int frame)
{
    switch (index) {
    case kDelayL:
    case kDelayR:
        // Both times are passed together, whichever pin changed, because the value returned for
        // m_shorterDelay depends on the pair.
        m_shorterDelay = m_core->SetDelayTimes(ReadAt(m_delayL, frame), ReadAt(m_delayR, frame));
        break;
    case kDryWet: m_core->SetDryWet(ReadAt(m_dryWet, frame)); break;
    case kFeedback:
        m_feedbackValue = ReadAt(m_feedback, frame);
        m_core->SetFeedback(m_feedbackValue);
        break;
    case kWidth: m_core->SetWidth(ReadAt(m_width, frame)); break;
    case kSpread: m_core->SetSpread(ReadAt(m_spread, frame)); break;
    case kSmearing: m_core->SetSmearing(ReadAt(m_smearing, frame)); break;
    case kLPFreq:
    case kHPFreq:
        m_core->SetFilters(ReadAt(m_lpFreq, frame), ReadAt(m_hpFreq, frame));
        // The feedback is set again after the filters from the stored value, so a filter change
        // works without reading the Feedback buffer.
        m_core->SetFeedback(m_feedbackValue);
        break;
    case kMode: m_core->SetMode(m_mode); break;
    default: break;
    }
}

void CModDelay::EnterHold()
{
    SetProcessState(kStateHold);
    if (GetPin(kOutputL)->GetState() != StateStatic) {
        m_silenceLeft = m_blockSize;
        fxpins::SendOutputs(*this, kOutputL, kOutputR, StateStatic);
    }
}

void CModDelay::OnPinChanged(CPin* pin)
{
    const int index = pin ? pin->GetIndex() : -1;
    ApplyControl(index, m_position);

    // While the effect is on, silent input does not lead to hold here: echoes may still be
    // sounding, so the decision is left to CheckSilence.
    if (m_onOff != 0) {
        m_clear = false;
        fxpins::SendOutputs(*this, kOutputL, kOutputR, StateDynamic);
        // Fresh input: no silence check before the first echo is due.
        if ((index == kInputL || index == kInputR) && fxpins::AnyDynamic(*this, {kInputL, kInputR}))
            m_delayCountdown = m_shorterDelay;
        const bool modulated = fxpins::AnyDynamic(
            *this, {kDryWet, kFeedback, kLPFreq, kHPFreq, kWidth, kSpread, kSmearing});
        SetProcessState(modulated ? kStateModulated : kStateRun);
        return;
    }
    // The old value of m_clear is tested before it is set, so the core is muted on the first event
    // after it took in sound and not on later ones.
    if (!m_clear)
        m_core->Mute();
    m_clear = true;
    if (fxpins::InputsSilent(*this, kInputL, kInputR)) {
        EnterHold();
        return;
    }
    fxpins::SendOutputs(*this, kOutputL, kOutputR, StateDynamic);
    SetProcessState(kStateBypass);
}

void CModDelay::ClearState(bool toHold)
{
    // Without toHold the process state is left alone, so a running module goes on rendering from
    // the muted core.
    m_core->Mute();
    m_clear = true;
    if (toHold)
        EnterHold();
}

void CModDelay::RenderState(int start, int frames)
{
    switch (m_processState) {
    case kStateRun: ProcessRun(start, frames); break;
    case kStateModulated: ProcessRunModulated(start, frames); break;
    case kStateBypass: ProcessBypass(start, frames); break;
    case kStateHold: ProcessHold(start, frames); break;
    default: break;
    }
}

void CModDelay::ProcessRun(int start, int frames)
{
    // Needed here as well as in OnPinChanged: ClearState(false) can set m_clear while the state
    // stays at run, and a later switch-off would then skip Mute although the lines hold sound.
    m_clear = false;  // the core takes in sound again
    m_core->Process(m_inputL + start, m_inputR + start, m_outputL + start, m_outputR + start,
                    frames);
    CheckSilence(start, frames);
}

// Width, smear, spread, feedback and filters at the first frame of the call; the mix at the
// first frame of every group of 4 (the last group holds the remaining 1 to 4 frames).
void CModDelay::ProcessRunModulated(int start, int frames)
{
    m_clear = false;
    // LPFreq stands for both filter pins, as ApplyControl reads the pair. Feedback comes before it
    // so that the SetFeedback after the filters uses this call's value.
    for (int index : {kWidth, kSmearing, kSpread, kFeedback, kLPFreq})
        ApplyControl(index, start);
    const int end = start + frames;
    for (int i = start; i < end; i += kControlChunk) {
        m_core->SetDryWet(m_dryWet[i]);
        const int n = std::min(kControlChunk, end - i);
        m_core->Process(m_inputL + i, m_inputR + i, m_outputL + i, m_outputR + i, n);
    }
    CheckSilence(start, frames);
}

// The echoes must stay below 2^-31 for more frames than the line holds before the module falls
// silent.
void CModDelay::CheckSilence(int start, int frames)
{
    // With a shorter delay of 4410 samples and calls of 64 frames, the countdown drops to -6 in
    // the 69th call, and the 70th is the first to look at the quiet count.
    if (m_delayCountdown > 0) {
        m_delayCountdown -= frames;
        return;
    }
    if (m_core->GetQuietFrames() <= m_core->GetLineSize())
        return;
    // The count restarts even if the inputs turn out not to be silent, so the next attempt needs
    // another full line of quiet frames.
    m_core->ResetQuietFrames();
    if (!fxpins::InputsSilent(*this, kInputL, kInputR))
        return;
    m_silenceLeft = m_blockSize;
    SetProcessState(kStateHold);
    GetPin(kOutputL)->SendState(m_position, StateStatic);
    GetPin(kOutputR)->SendState(m_position, StateStatic);
    // The zeros replace what the core has just written for this call, since the outputs have now
    // been declared static.
    fxpins::WriteSilence(m_outputL, m_outputR, start, frames, m_silenceLeft);
}

void CModDelay::ProcessBypass(int start, int frames)
{
    fxpins::CopyThrough(m_inputL, m_inputR, m_outputL, m_outputR, start, frames);
}

void CModDelay::ProcessHold(int start, int frames)
{
    if (m_silenceLeft > 0) {
        fxpins::WriteSilence(m_outputL, m_outputR, start, frames, m_silenceLeft);
        return;
    }
    SetProcessState(kStateIdle);
    Deactivate();
}
