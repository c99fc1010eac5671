// Stereo phaser core: two sections in series, each a chain of stages of two first-order
// allpasses with feedback around the chain, a 40 Hz high-pass in front, a dry/wet depth and a
// stereo-width cross-mix. The chain runs twice per input frame (the second pass fed back from
// the first), so its coefficients come from a table built at twice the engine rate.
//
// Lanes of every vector: 0 section 2 right, 1 section 2 left, 2 section 1 right, 3 section 1 left.
// Section 1 takes the input, section 2 section 1's output of the previous frame.
//
// Setup, SetStageCount and Close run where the owning module is prepared or destroyed; the rest
// on the audio thread, without allocation.
#pragma once

#include "pravex/fx/dsp/COnePole4Lane.h"
#include "pravex/fx/dsp/CPhaserStage.h"
#include "pravex/fx/dsp/Float4.h"

#include <vector>

class CPhaserCore {
public:
    static constexpr int kDefaultStages = 3;
    static constexpr float kHighPassHz = 40.f;

    // sampleRate: the engine rate in Hz (positive; the shell validates it).
    void Setup(float sampleRate);
    // Rebuilds n stages (at least 1) and applies the stored voltages to them.
    void SetStageCount(int n);
    // Clears every filter memory and the feedback and output vectors; coefficients stay.
    void Reset();
    void Close();

    // centerFreq: centre voltage plus 1; lrOffset: voltage added to the right channel; spread:
    // voltage step between adjacent stages. No stage goes below 0 V (13.75 Hz).
    void SetStageVoltages(float centerFreq, float lrOffset, float spread);
    // feedback amount (0..0.9 from the knob)
    void SetFeedback(float feedback);
    // depth: wet amount; width: stereo width of the wet signal, clamped to 0..1
    void SetMix(float depth, float width);

    // One frame; returns the section-2 output in outL and outR.
    void ProcessFrame(float inL, float inR, float& outL, float& outR)
    {
        const Float4 in{{Y[2], Y[3], inR, inL}};
        const Float4 p = m_highPass.Process(in, kAntiDenormal);
        Float4 a = p + F * Z;
        for (auto& stage : m_stages)
            a = stage.Process(a);
        a = p + F * a;
        for (auto& stage : m_stages)
            a = stage.Process(a);
        Z = a;
        const Float4 swapped{{a[1], a[0], a[3], a[2]}};
        Y = (a * W + swapped * X + in) * G;
        outL = Y[1];
        outR = Y[0];
    }

    int GetStageCount() const { return int(m_stages.size()); }
    const CPhaserStage& GetStage(int i) const { return m_stages[size_t(i)]; }
    float GetProcessRate() const { return m_processRate; }

    // mix and feedback vectors, all lanes equal
    Float4 F{};  // feedback
    Float4 W{};  // wet gain
    Float4 X{};  // cross gain
    Float4 D{};  // dry scale, 1 - depth/2
    Float4 B{};  // feedback compensation, 1 - feedback/2
    Float4 G{};  // output gain, D * B
    // state
    Float4 Z{};  // chain output of the previous frame
    Float4 Y{};  // mixed output of the previous frame

private:
    static constexpr Float4 kAntiDenormal{{1e-16f, 1e-16f, 1e-16f, 1e-16f}};

    void ApplyVoltages();

    std::vector<CPhaserStage> m_stages;
    COnePole4Lane m_highPass;
    float m_processRate = 0.f;
    float m_centerL = 0.5f;
    float m_centerR = 0.5f;
    float m_spread = 0.f;
    float m_centerIndex = 1.f;
};
