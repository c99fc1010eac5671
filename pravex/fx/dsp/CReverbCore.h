// Stereo reverb: a pre-delay, then per channel eight damped combs in parallel and four allpass
// diffusers in series, with prime-based lengths that differ between the channels; the wet pair
// is spread by a width control and mixed with the undelayed input on the equal-power curve.
//
// Built where the owning module is prepared (it allocates); the rest runs on the audio thread.
#pragma once

#include "pravex/fx/dsp/CDelayBuffer.h"
#include "pravex/fx/dsp/CReverbComb.h"

#include <vector>

class CReverbCore {
public:
    static constexpr int kCombs = 8;
    static constexpr int kAllpasses = 4;

    explicit CReverbCore(float sampleRate);

    // Zeroes every comb, allpass and pre-delay buffer.
    void Mute();

    // 0..1: comb feedback (6 - 1 / (1/6 + size)) / 5.142857 - 0.002
    void SetRoomSize(float size);
    // 0..1: comb damping size x 0.4
    void SetDamp(float damp);
    // wet width, not clamped: 1 keeps the channels apart, 0 mixes them equally
    void SetWidth(float width);
    // clamped to 0..1 (NaN counts as 0): dry = E(1 - x), the wet total 1 - dry
    void SetDryWet(float x);
    // units of 10 ms; returns the requested length in samples (0 for negative or NaN values).
    // The length in use is capped at the buffer size - 1.
    int SetPreDelay(float units);

    void Process(const float* inL, const float* inR, float* outL, float* outR, int frames);

    float GetCombFeedback() const { return m_combL[0].GetFeedback(); }
    float GetCombDamp() const { return m_combL[0].GetDamp(); }
    float GetDry() const { return m_dry; }
    float GetWet1() const { return m_wet1; }
    float GetWet2() const { return m_wet2; }
    int GetPreDelaySize() const { return m_preSize; }
    int GetPreDelay() const { return m_preDelay; }
    int GetCombLength(int channel, int i) const { return (channel ? m_combR : m_combL)[i].GetSize(); }
    int GetAllpassLength(int channel, int i) const { return (channel ? m_apR : m_apL)[i].GetSize(); }

private:
    void UpdateMix();

    float m_sampleRate;
    float m_gain = 0.015f;
    float m_wetLevel = 0.f;
    float m_width = 1.f;
    float m_dry = 1.f;
    float m_wet1 = 0.f;
    float m_wet2 = 0.f;

    int m_preSize = 0;
    int m_preMask = 0;
    int m_preDelay = 0;
    int m_preWrite = 0;
    std::vector<float> m_preL, m_preR;

    CReverbComb m_combL[kCombs], m_combR[kCombs];
    CDelayBuffer m_apL[kAllpasses], m_apR[kAllpasses];
    std::vector<float> m_memory[2 * kCombs + 2 * kAllpasses];
};
