/*
 * Drives the reverb as a small state machine: a pin change hands control values to the core and
 * picks the state, and RenderState passes each stretch of frames to the routine for that state.
 * PrepareModule has to run first, because the pin handler and the run routines use m_core without
 * a check. m_clear records whether the core may hold sound, so muting is skipped when there is
 * nothing to mute. m_silenceLeft carries the zeros still owed to the outputs from the start of
 * hold until the module goes idle.
 */
#include "pravex/fx/CModReverb.h"

#include <algorithm>

#include "pravex/fx/EffectPins.h"

bool CModReverb::GetPinProperties(int index, PinProperties* out)
{
    switch (index) {
    case kInputL: *out = {&m_inputL, kPinInput, kPinAudio, "InputL", 0, 0}; return true;
    case kInputR: *out = {&m_inputR, kPinInput, kPinAudio, "InputR", 0, 0}; return true;
    case kRoomSize: *out = {&m_roomSize, kPinInput, kPinAudio, "RoomSize", 0, 0}; return true;
    case kDamp: *out = {&m_damp, kPinInput, kPinAudio, "Damp", 0, 0}; return true;
    case kWidth: *out = {&m_width, kPinInput, kPinAudio, "Width", 0, 0}; return true;
    case kPreDelay: *out = {&m_preDelay, kPinInput, kPinAudio, "PreDelay", 0, 0}; return true;
    case kDryWet: *out = {&m_dryWet, kPinInput, kPinAudio, "DryWet", 0, 0}; return true;
    case kOnOff: *out = {&m_onOff, kPinInput, kPinInt, "OnOff", 0, 0}; return true;
    case kOutputL: *out = {&m_outputL, kPinOutput, kPinAudio, "OutputL", 0, 0}; return true;
    case kOutputR: *out = {&m_outputR, kPinOutput, kPinAudio, "OutputR", 0, 0}; return true;
    default: return false;
    }
}

// The core is replaced, so control values set on the earlier one are gone until OnPinChanged or a
// modulated run delivers them again.
void CModReverb::PrepareModule()
{
    m_core = std::make_unique<CReverbCore>(getSampleRate());
    m_core->Mute();
    m_clear = true;
    m_checkCounter = 0;
    m_preDelayCountdown = 0;
    m_preDelayRequested = 0;
}

// The flag makes repeated calls cheap: several pin changes in a row while switched off mute the
// core once.
void CModReverb::MuteOnce()
{
    if (!m_clear)
        m_core->Mute();
    m_clear = true;
}

void CModReverb::EnterHold()
{
    SetProcessState(kStateHold);
    // If the left output is already static, a countdown in progress is left alone instead of
    // starting another full block of zeros.
    if (GetPin(kOutputL)->GetState() != StateStatic) {
        m_silenceLeft = m_blockSize;
        fxpins::SendOutputs(*this, kOutputL, kOutputR, StateStatic);
    }
}

void CModReverb::OnPinChanged(CPin* pin)
{
    // A null pin gives index -1: no control is set, but the state is still chosen afresh below.
    const int index = pin ? pin->GetIndex() : -1;
    const float v = pin ? pin->getValue() : 0.f;
    switch (index) {
    case kDamp: m_core->SetDamp(v); break;
    case kRoomSize: m_core->SetRoomSize(v); break;
    case kWidth: m_core->SetWidth(v); break;
    case kPreDelay: m_preDelayRequested = m_core->SetPreDelay(v); break;
    case kDryWet: m_core->SetDryWet(v); break;
    default: break;
    }

    if (m_onOff != 0) {
        m_clear = false;
        fxpins::SendOutputs(*this, kOutputL, kOutputR, StateDynamic);
        // Fresh input: no silence check until it has passed the pre-delay.
        if ((index == kInputL || index == kInputR) && fxpins::AnyDynamic(*this, {kInputL, kInputR}))
            m_preDelayCountdown = m_preDelayRequested;
        // kPreDelay is not in this list because the modulated run does not re-read it; it reaches
        // the core only through this handler.
        const bool modulated = fxpins::AnyDynamic(*this, {kRoomSize, kDamp, kWidth, kDryWet});
        SetProcessState(modulated ? kStateModulated : kStateRun);
        return;
    }
    // Muting comes before both ways out, so an old tail cannot return when the effect is switched
    // on again.
    MuteOnce();
    if (fxpins::InputsSilent(*this, kInputL, kInputR)) {
        EnterHold();
        return;
    }
    fxpins::SendOutputs(*this, kOutputL, kOutputR, StateDynamic);
    SetProcessState(kStateBypass);
}

// With false a running module carries on with an emptied core, and its next run call lowers
// m_clear again so that a later clear really mutes.
void CModReverb::ClearState(bool toHold)
{
    MuteOnce();
    if (toHold)
        EnterHold();
}

void CModReverb::RenderState(int start, int frames)
{
    switch (m_processState) {
    case kStateRun: ProcessRun(start, frames); break;
    case kStateModulated: ProcessRunModulated(start, frames); break;
    case kStateBypass: ProcessBypass(start, frames); break;
    case kStateHold: ProcessHold(start, frames); break;
    default: break;
    }
}

void CModReverb::ProcessRun(int start, int frames)
{
    m_clear = false;  // the core takes in sound again
    m_core->Process(m_inputL + start, m_inputR + start, m_outputL + start, m_outputR + start,
                    frames);
    CheckSilence(start, frames);
}

// Room, damp and width at the first frame of the call; the mix at the first frame of every
// group of 4 (the last group holds the remaining 1 to 4 frames).
void CModReverb::ProcessRunModulated(int start, int frames)
{
    m_clear = false;
    m_core->SetDamp(ReadAt(m_damp, start));
    m_core->SetRoomSize(ReadAt(m_roomSize, start));
    m_core->SetWidth(ReadAt(m_width, start));
    const int end = start + frames;
    for (int i = start; i < end; i += kControlChunk) {
        m_core->SetDryWet(m_dryWet[i]);
        const int n = std::min(kControlChunk, end - i);
        m_core->Process(m_inputL + i, m_inputR + i, m_outputL + i, m_outputR + i, n);
    }
    CheckSilence(start, frames);
}

// The pre-delay is waited out first, in frames, then calls are counted. With 100 frames to wait
// and calls of 64, the countdown goes 100, 36, -28; the third call starts counting, and the
// twelfth counted call does the test. Input pins are tested before the output scan because that is
// cheaper, and only the frames of this call are scanned.
void CModReverb::CheckSilence(int start, int frames)
{
    if (m_preDelayCountdown > 0) {
        m_preDelayCountdown -= frames;
        return;
    }
    if (m_checkCounter < kCheckInterval - 1) {
        ++m_checkCounter;
        return;
    }
    m_checkCounter = 0;
    if (!fxpins::InputsSilent(*this, kInputL, kInputR))
        return;
    if (fxpins::AnyAudible(m_outputL + start, frames) ||
        fxpins::AnyAudible(m_outputR + start, frames))
        return;
    // The frames just rendered are overwritten as the first part of the silent block: with a block
    // of 96 and 32 frames here, 64 are left for ProcessHold.
    m_silenceLeft = m_blockSize;
    SetProcessState(kStateHold);
    GetPin(kOutputL)->SendState(m_position, StateStatic);
    GetPin(kOutputR)->SendState(m_position, StateStatic);
    fxpins::WriteSilence(m_outputL, m_outputR, start, frames, m_silenceLeft);
}

void CModReverb::ProcessBypass(int start, int frames)
{
    fxpins::CopyThrough(m_inputL, m_inputR, m_outputL, m_outputR, start, frames);
}

void CModReverb::ProcessHold(int start, int frames)
{
    // Deactivation waits for a call that finds the countdown at 0, so the module stays awake until
    // the zeros are written.
    if (m_silenceLeft > 0) {
        fxpins::WriteSilence(m_outputL, m_outputR, start, frames, m_silenceLeft);
        return;
    }
    SetProcessState(kStateIdle);
    Deactivate();
}
