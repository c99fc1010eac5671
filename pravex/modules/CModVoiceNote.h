// The head of one voice: turns the note events the voice manager queues on it into the voice's
// pitch (0.1 per octave, note 69 = 0.5), velocity (0..1) and gate (0 or 1) signals, with
// portamento when the note slides: a linear glide of pitch and velocity from the previous note
// over 3 * p^5 * fs samples (p = "Portamento", 0..1). A "KillFloat" event is passed on as a
// "KillVoice" event to the envelopes and freezes a running glide.
//
// Events of one offset arrive in pin order, so "LastPitch", "LastVelo", "Slide" and
// "VelocityFloat" are in place when "PitchFloat" sets up the glide, and "GateFloat" comes last.
//
// Processing states: 0 idle, 2 hold (constant outputs for one block, then idle), 3 gliding.
//
// Set-up (construction, PrepareModule) at graph build; the rest on the render thread.
#pragma once

#include <cstdint>
#include <memory>

#include "pravex/modules/CPolyModuleT.h"
#include "pravex/shell/CModule.h"
#include "pravex/shell/CSmartOutput.h"

class CModVoiceNote : public CModule {
public:
    enum Pin {
        kKillFloat, kLastPitch, kLastVelo, kSlide, kVelocityFloat, kPitchFloat, kGateFloat,
        kPortamento, kMode, kPitch, kVelocity, kGate, kGateInt, kGateSyncMono, kKillVoice
    };

    // A linear segment of a whole number of steps.
    struct Ramp {
        float current = 0.f;
        float steps = 10.f;
        float start = 0.f;
        float target = 0.f;
        float increment = 0.f;
        int32_t counter = 10;
        bool active = true;

        float Step();
        // Towards t from the current value in the ramp's number of steps.
        void Arm(float t);
        // Sits at value (no movement).
        void Sit(float value);
    };

    CModVoiceNote() = default;
    ~CModVoiceNote() override = default;

    void SetOwner(CPolyModuleT<CModVoiceNote>* owner) { m_owner = owner; }

    void OnPinChanged(CPin* pin) override;
    void Resume() override;
    void PrepareModule() override;
    void Activate() override { PolyActivate(m_owner, this); }
    void Deactivate() override { PolyDeactivate(m_owner, this); }
    bool GetPinProperties(int index, PinProperties* out) override;

    // Called by the voice manager on instance 0: the mono gate, sent only when it changes.
    void SetGateSyncMono(int offset, int value);

    void ProcessEvents(int start, int frames) { ProcessEventsOf(*this, start, frames); }
    void RenderState(int start, int frames);
    void ProcessRun(int start, int frames);
    void ProcessHold(int start, int frames);

    // Portamento time in samples (0: no glide).
    float GetGlideLength() const { return m_glideLength; }
    bool IsSounding() const { return m_sounding; }
    int GetGateSync() const { return m_gateSync; }
    int GetGateInt() const { return m_gateInt; }
    const Ramp& PitchRamp() const { return m_pitchRamp; }

private:
    void SendPitchVelocity(state_type state);

    CPolyModuleT<CModVoiceNote>* m_owner = nullptr;
    std::unique_ptr<CSmartOutput> m_gateWriter;
    // inputs
    float m_pitchInput = 0.f;
    float m_velocityInput = 0.f;
    float m_gateInput = 0.f;
    float m_killInput = 0.f;
    float m_killOutput = 0.f;
    float m_portamento = 0.f;
    // outputs
    float* m_gate = nullptr;
    float* m_velocity = nullptr;
    float* m_pitch = nullptr;
    int32_t m_gateInt = 0;
    // state
    int32_t m_holdFrames = 0;
    float m_glideLength = 0.f;
    float m_pitchValue = 0.f;
    float m_velocityValue = 0.f;
    bool m_sounding = false;
    Ramp m_pitchRamp;
    Ramp m_velocityRamp;
    int32_t m_mode = 0;
    float m_lastPitch = 0.f;
    float m_lastVelocity = 0.f;
    int32_t m_slide = 0;
    int32_t m_gateSync = 0;
};
