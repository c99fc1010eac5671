/*
 * Turns one voice's note events into audio-rate pitch, velocity and gate signals. OnPinChanged
 * chooses between a glide, where ProcessRun steps two ramps for every sample, and a hold, where
 * ProcessHold writes constants for one block and then lets the module go idle. A finished glide
 * passes into a hold. PrepareModule must come first, since it creates the gate writer that Resume,
 * the gate events and both render paths use.
 */
#include "pravex/modules/CModVoiceNote.h"

#include <algorithm>
#include <cmath>

float CModVoiceNote::Ramp::Step()
{
    if (counter > 0) {
        current += increment;
    } else {
        // Landing on the target itself removes the rounding error of the additions. From 0 to 1 in
        // 5 steps, five calls add 0.2 each and the sixth sets 1 and clears active.
        current = target;
        increment = 0.f;
        active = false;
    }
    // Stops counting once spent, so a ramp stepped for ever never wraps its counter.
    if (counter > -1)
        --counter;
    return current;
}

void CModVoiceNote::Ramp::Arm(float t)
{
    target = t;
    // Starts from the current value, so a ramp armed midway has no jump, and every glide takes the
    // same time whatever its distance. A steps value below 1 gives a counter of 0, and the next
    // Step goes straight to the target.
    increment = (t - current) / steps;
    counter = int32_t(steps);
    active = true;
}

void CModVoiceNote::Ramp::Sit(float value)
{
    start = target = current = value;
    increment = 0.f;
    counter = int32_t(steps);
    active = true;
}

bool CModVoiceNote::GetPinProperties(int index, PinProperties* out)
{
    switch (index) {
    case kKillFloat: *out = {&m_killInput, kPinInput, kPinFloat, "KillFloat", 0, 0}; return true;
    case kLastPitch: *out = {&m_lastPitch, kPinInput, kPinFloat, "LastPitch", 0, 0}; return true;
    case kLastVelo: *out = {&m_lastVelocity, kPinInput, kPinFloat, "LastVelo", 0, 0}; return true;
    case kSlide: *out = {&m_slide, kPinInput, kPinInt, "Slide", 0, 0}; return true;
    case kVelocityFloat:
        *out = {&m_velocityInput, kPinInput, kPinFloat, "VelocityFloat", 0, 0};
        return true;
    case kPitchFloat: *out = {&m_pitchInput, kPinInput, kPinFloat, "PitchFloat", 0, 0}; return true;
    case kGateFloat: *out = {&m_gateInput, kPinInput, kPinFloat, "GateFloat", 0, 0}; return true;
    case kPortamento:
        *out = {&m_portamento, kPinInput, kPinFloat, "Portamento", 0, 0};
        return true;
    case kMode: *out = {&m_mode, kPinInput, kPinInt, "Mode", 0, 0}; return true;
    case kPitch: *out = {&m_pitch, kPinOutput, kPinAudio, "Pitch", 0, 0}; return true;
    case kVelocity: *out = {&m_velocity, kPinOutput, kPinAudio, "Velocity", 0, 0}; return true;
    case kGate: *out = {&m_gate, kPinOutput, kPinAudio, "Gate", 0, 0}; return true;
    case kGateInt: *out = {&m_gateInt, kPinOutput, kPinInt, "GateInt", 0, 0}; return true;
    case kGateSyncMono:
        *out = {&m_gateSync, kPinOutput, kPinInt, "GateSyncMono", 0, 0};
        return true;
    case kKillVoice: *out = {&m_killOutput, kPinOutput, kPinFloat, "KillVoice", 0, 0}; return true;
    default: return false;
    }
}

void CModVoiceNote::PrepareModule()
{
    m_gateWriter = std::make_unique<CSmartOutput>(this, kGate);
    for (Ramp* r : {&m_pitchRamp, &m_velocityRamp}) {
        r->steps = 5.f;
        r->counter = 5;
        r->start = 0.f;
        r->increment = (r->target - r->current) / 5.f;
        r->active = true;
    }
    m_gateSync = 0;
    // Without a glide length, slides jump to their pitch until a Portamento event sets one.
    m_glideLength = 0.f;
}

void CModVoiceNote::SendPitchVelocity(state_type state)
{
    GetPin(kPitch)->SendState(m_position, state);
    GetPin(kVelocity)->SendState(m_position, state);
}

void CModVoiceNote::OnPinChanged(CPin* pin)
{
    switch (pin->GetIndex()) {
    case kPitchFloat:
        if (m_slide == 0 || m_glideLength == 0.f) {
            m_pitchValue = m_pitchInput;
            m_velocityValue = m_velocityInput;
            m_pitchRamp.Sit(m_pitchValue);
            m_velocityRamp.Sit(m_velocityValue);
            // One block of constant output fills the whole buffer, after which nothing needs
            // rendering.
            m_holdFrames = m_blockSize;
            SendPitchVelocity(StateStatic);
            SetProcessState(kStateHold);
        } else {
            // A silent voice glides from the previous note's pitch and velocity, handed over by
            // the voice manager; a sounding one goes on from where its ramps stand.
            if (!m_sounding) {
                m_pitchRamp.start = m_pitchRamp.current = m_lastPitch;
                m_velocityRamp.start = m_velocityRamp.current = m_lastVelocity;
            }
            m_pitchRamp.Arm(m_pitchInput);
            m_velocityRamp.Arm(m_velocityInput);
            if (GetPin(kPitch)->GetState() != StateDynamic)
                SendPitchVelocity(StateDynamic);
            SetProcessState(kStateRun);
        }
        m_sounding = true;
        break;
    case kGateFloat:
        if (m_gateInput != 0.f) {
            m_sounding = true;
            m_gateWriter->SetValue(m_position, 1.f);
            m_gateInt = 1;
            GetPin(kGateInt)->SendState(m_position, StateStatic);
        } else {
            m_sounding = false;
            m_gateWriter->SetValue(m_position, 0.f);
            m_gateInt = 0;
            GetPin(kGateInt)->SendState(m_position, StateStatic);
            // A running glide continues through the release. Otherwise the hold is restarted,
            // because the gate writer is rendered only while the module is in one of its two
            // states.
            if (m_processState != kStateRun) {
                m_holdFrames = m_blockSize;
                SetProcessState(kStateHold);
            }
        }
        break;
    case kPortamento: {
        // Knob values are 0..1; anything else (NaN included) is kept inside that range.
        const float p = std::isnan(m_portamento) ? 0.f : std::min(std::max(m_portamento, 0.f), 1.f);
        // The fifth power gives fine control of short glides: 1 is 3 seconds, and 0.5 is 3/32 of a
        // second, or 4500 samples at 48 kHz.
        m_glideLength = 3.f * p * p * p * p * p * m_sampleRate;
        // At zero length the ramps keep 5 steps, as Arm divides by this number.
        const float s = m_glideLength > 0.f ? m_glideLength : 5.f;
        for (Ramp* r : {&m_pitchRamp, &m_velocityRamp}) {
            r->steps = s;
            // A glide under way keeps its target and covers the remaining distance in the new
            // time.
            r->Arm(r->target);
        }
        break;
    }
    case kKillFloat:
        GetPin(kKillVoice)->SendState(m_position, StateStatic);
        // A kill freezes the glide at its next step, so the fading voice stays at that pitch
        // instead of moving on to the target.
        if (m_processState == kStateRun) {
            m_holdFrames = m_blockSize;
            m_pitchValue = m_pitchRamp.Step();
            m_velocityValue = m_velocityRamp.Step();
            SendPitchVelocity(StateStatic);
            SetProcessState(kStateHold);
        }
        break;
    default: break;
    }
}

void CModVoiceNote::SetGateSyncMono(int offset, int value)
{
    // The voice manager calls this directly with an offset, outside the event queue; a repeated
    // value sends nothing.
    if (value == m_gateSync)
        return;
    m_gateSync = value;
    GetPin(kGateSyncMono)->SendState(offset, StateStatic);
}

void CModVoiceNote::Resume()
{
    m_gateWriter->SetValue(m_position, 0.f);
    m_gateInt = 0;
    GetPin(kGateInt)->SendState(m_position, StateStatic);
    m_sounding = false;
    if (m_gateSync != 0) {
        m_gateSync = 0;
        GetPin(kGateSyncMono)->SendState(m_position, StateStatic);
    }
    m_pitchValue = 0.f;
    m_velocityValue = 0.f;
    m_holdFrames = m_blockSize;
    SendPitchVelocity(StateStatic);
    SetProcessState(kStateHold);
}

void CModVoiceNote::RenderState(int start, int frames)
{
    switch (m_processState) {
    case kStateHold: ProcessHold(start, frames); break;
    case kStateRun: ProcessRun(start, frames); break;
    default: break;
    }
}

void CModVoiceNote::ProcessRun(int start, int frames)
{
    // The pitch ramp speaks for both, since they are armed together with equal steps. If it ends
    // inside a slice, Step goes on returning the target for the other samples, and the change to
    // hold waits for the next call.
    if (m_pitchRamp.active) {
        m_gateWriter->Process(start, frames);
        for (int j = start; j < start + frames; ++j) {
            m_pitch[j] = m_pitchRamp.Step();
            m_velocity[j] = m_velocityRamp.Step();
        }
        return;
    }
    m_pitchValue = m_pitchRamp.Step();
    m_velocityValue = m_velocityRamp.Step();
    m_holdFrames = m_blockSize;
    SendPitchVelocity(StateStatic);
    SetProcessState(kStateHold);
    ProcessHold(start, frames);
}

void CModVoiceNote::ProcessHold(int start, int frames)
{
    if (m_holdFrames < 1) {
        m_processState = kStateIdle;
        Deactivate();
        return;
    }
    m_gateWriter->Process(start, frames);
    // A hold begun at frame 16 of a 64-frame block writes frames 16 to 63, then 0 to 15 of the
    // next block; the rest of the buffer already has the value.
    const int m = std::min(m_holdFrames, frames);
    m_holdFrames -= m;
    std::fill(m_pitch + start, m_pitch + start + m, m_pitchValue);
    std::fill(m_velocity + start, m_velocity + start + m, m_velocityValue);
}
