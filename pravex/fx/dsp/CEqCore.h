// Two-band boost-only shelving equaliser for a stereo pair. Each channel adds a boosted one-pole
// low-pass (bass) and a boosted one-pole high-pass (treble) to the dry signal and scales the sum
// by a normaliser that depends on both boosts. In two-section mode the section runs a second time
// on its own output through a second set of filters, with the same gains.
//
// Boosts b give gains 10^(b/2) - 1 (1.5 reaches +15 dB); corners are control voltages,
// 440 * 2^(10 v - 5) Hz. Controls are compared exactly with the values last applied, so powf and
// the filter coefficients are recomputed only when a value changes.
//
// Init runs where the owning module is prepared; the rest on the audio thread, without
// allocation.
#pragma once

#include "pravex/fx/dsp/OnePoleFilters.h"

class CEqCore {
public:
    // sampleRate in Hz: filters initialised and cleared, gains 0, normaliser 1; the next
    // SetParameters computes both corners.
    void Init(float sampleRate);

    // false: one section; true: two sections. Everything is recomputed at the next
    // SetParameters, including the second section's corners.
    void SetTwoSections(bool twoSections);
    bool IsTwoSections() const { return m_twoSections; }

    // bass and treble boosts (0 upward), bass and treble corners as control voltages
    void SetParameters(float bass, float bassFreq, float treble, float trebleFreq);

    // Clears the filter memories; coefficients and gains stay.
    void ClearState();

    void ProcessFrame(float& left, float& right)
    {
        left = Section(m_lp1L, m_hp1L, left);
        right = Section(m_lp1R, m_hp1R, right);
        if (m_twoSections) {
            left = Section(m_lp2L, m_hp2L, left);
            right = Section(m_lp2R, m_hp2R, right);
        }
    }

    // Processes frames in place or from in to out (the buffers may be the same).
    void Process(const float* inL, const float* inR, float* outL, float* outR, int frames)
    {
        for (int i = 0; i < frames; ++i) {
            float l = inL[i];
            float r = inR[i];
            ProcessFrame(l, r);
            outL[i] = l;
            outR[i] = r;
        }
    }

    float GetBassGain() const { return m_gainBass; }
    float GetTrebleGain() const { return m_gainTreble; }
    float GetNormaliser() const { return m_norm; }

private:
    float Section(COnePoleLP& lp, COnePoleHP& hp, float x)
    {
        const float h = hp.Process(x);
        const float l = lp.Process(x);
        return (x + m_gainTreble * h + m_gainBass * l) * m_norm;
    }
    void InvalidateApplied();

    // filters, section 1 and 2
    COnePoleLP m_lp1L, m_lp1R, m_lp2L, m_lp2R;
    COnePoleHP m_hp1L, m_hp1R, m_hp2L, m_hp2R;
    // gains
    float m_gainBass = 0.f;
    float m_gainTreble = 0.f;
    float m_norm = 1.f;
    // values the gains and corners were computed from
    float m_bass = 0.f;
    float m_bassFreq = 0.f;
    float m_treble = 0.f;
    float m_trebleFreq = 0.f;
    bool m_twoSections = false;
};
