// Four-stage envelope (attack, decay, sustain, release) of one voice, from 0 to 1 on "Output".
//
// "Gate" is read only at its events: a rise (>= 0.5) restarts the attack from 0, a fall starts
// the release from the current level. "Attack", "Decay" and "Release" (0..1) set the segment
// times, 0.29 ms to 29.97 s; "Sustain" is the sustain level. "KillVoice" releases a held note and
// fades the voice out with a 30 ms raised cosine. "OnOff" 0 silences the module. "Active" is 1
// from a gate rise above 0.5 until the envelope has ended.
//
// Processing states: 0 idle, 2 hold (a constant for one block, then idle), 3 run with static
// controls, 4 run with modulated controls (read once per rendered stretch), 10 kill fade.
//
// Set-up (construction, PrepareModule) runs at graph build; the rest on the render thread.
#pragma once

#include <memory>
#include <vector>

#include "pravex/modules/CPolyModuleT.h"
#include "pravex/modules/EnvelopeCurve.h"
#include "pravex/shell/CModule.h"

class CModADSR : public CModule {
public:
    enum Pin { kKillVoice, kOnOff, kGate, kAttack, kDecay, kSustain, kRelease, kOutput, kActive };
    enum State { kStateModulated = 4, kStateKill = 10 };

    CModADSR() = default;
    ~CModADSR() override = default;

    void SetOwner(CPolyModuleT<CModADSR>* owner) { m_owner = owner; }

    void OnPinChanged(CPin* pin) override;
    void Resume() override;
    void PrepareModule() override;
    void Activate() override { PolyActivate(m_owner, this); }
    void Deactivate() override { PolyDeactivate(m_owner, this); }
    bool GetPinProperties(int index, PinProperties* out) override;

    void ProcessEvents(int start, int frames) { ProcessEventsOf(*this, start, frames); }
    void RenderState(int start, int frames);
    void ProcessHold(int start, int frames);
    void ProcessRun(int start, int frames);
    void ProcessRunModulated(int start, int frames);
    void ProcessKill(int start, int frames);

    const EnvelopeCurve* Envelope() const { return m_envelope.get(); }
    int GetActiveValue() const { return m_activeValue; }
    // Frames of the kill fade at this module's sample rate.
    int GetFadeLength() const { return m_fadeLength; }

private:
    void SetActive(int value);
    void EnterHold(int offset);
    void HoldConstant(float value, int start, int frames);
    void ReadTimes(int frame);
    void RenderStages(int start, int frames);
    void StartFade();
    bool AnyControlDynamic() const;

    float* m_gate = nullptr;
    float* m_attack = nullptr;
    float* m_decay = nullptr;
    float* m_sustain = nullptr;
    float* m_release = nullptr;
    float* m_output = nullptr;
    float m_killValue = 0.f;
    float m_holdValue = 0.f;
    int32_t m_holdFrames = 0;
    int32_t m_activeValue = 0;
    int32_t m_onOff = 0;
    std::unique_ptr<EnvelopeCurve> m_envelope;
    // Gains of the kill fade, built once for the module's sample rate.
    std::vector<float> m_fadeTable;
    int32_t m_fadeLength = 0;
    float m_fadeStart = 1.f;
    float m_fadeEnd = 0.f;
    float m_fadeBase = 0.f;
    float m_fadeSpan = 1.f;
    int32_t m_fadePosition = 0;
    bool m_fadeRunning = false;
    CPolyModuleT<CModADSR>* m_owner = nullptr;
};
