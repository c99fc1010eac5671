// Stereo chorus: each input frame plus the fed-back wet signal is written through a half-band
// interpolator into two delay lines at twice the sample rate. One tap per channel (single mode)
// or two (dual mode) is read at positions swept by sine LFOs, with linear interpolation; the tap
// sum passes a 10 Hz high-pass, is fed back and mixed with the dry input on the equal-power
// curve. Controls are read once every 8 frames; the LFOs ramp linearly in between.
//
// Setup allocates (where the owning module is prepared); the rest runs on the audio thread.
#pragma once

#include "pravex/fx/dsp/CChorusLFO.h"
#include "pravex/fx/dsp/CHalfbandFilter.h"
#include "pravex/fx/dsp/OnePoleFilters.h"

#include <cstdint>
#include <memory>
#include <vector>

class CChorusCore {
public:
    // Block buffers of the control inputs, read at frame offsets inside one engine block.
    struct Controls {
        const float* delay;     // centre delay, units of 10 ms
        const float* amp;       // depth control
        const float* freq;      // LFO rate as control voltage, 440 * 2^(10 F - 5) Hz
        const float* feedback;  // clamped to 0..0.98 (single) or 0..0.99999 (dual)
        const float* stereo;    // wet width, 0..1
        const float* dryWet;    // mix, 0..1
        bool freqModulated;     // re-read the rate at every control tick
    };

    void Setup(float sampleRate);

    // Zeroes the lines and feedback memories, resets the high-passes and the interpolator.
    void Clear();

    // Restarts the four LFOs from a start angle of 360 r degrees (0 <= r < 1).
    void StartLfos(float r);
    // Applies the rate F when it differs from the rate applied last (the first rate after Setup
    // always applies); the depth factor follows.
    void SetRate(float freq);
    float GetDepthFactor() const { return m_depthFactor; }

    // frames start .. start + n - 1 of the block buffers
    void ProcessSingle(const float* inL, const float* inR, float* outL, float* outR, const Controls& c, int start, int n);
    void ProcessDual(const float* inL, const float* inR, float* outL, float* outR, const Controls& c, int start, int n);

    int GetLineSize() const { return m_size; }
    float GetDryGain() const { return m_dry; }
    float GetWetGain() const { return m_wet; }
    float GetDirectGain() const { return m_direct; }
    float GetCrossGain() const { return m_cross; }
    float GetCentreDelay() const { return m_centre; }  // line entries (twice the rate)
    float GetDepth() const { return m_depth; }         // line entries
    const CChorusLFO& GetLfo(int i) const { return m_lfo[i]; }

private:
    template <bool Dual>
    void Render(const float* inL, const float* inR, float* outL, float* outR, const Controls& c, int start, int n);
    template <bool Dual>
    void ControlTick(const Controls& c, int at);
    void WriteInput(float xL, float xR);
    float Tap(const float* line, float d) const;

    float m_sampleRate = 44100.f;
    std::vector<float> m_lineL;
    std::vector<float> m_lineR;
    int m_size = 0;
    int m_mask = 0;
    float m_invSize = 0.f;
    int m_shift = 0;
    int m_write = 0;

    int m_countdown = 0;
    float m_rate = 0.f;
    float m_depthFactor = 1.f;
    float m_feedback = 0.f;
    float m_dry = 0.f;
    float m_wet = 0.f;
    float m_direct = 0.f;
    float m_cross = 0.f;
    float m_centre = 0.f;
    float m_depth = 0.f;
    float m_perUnit = 0.f;  // line entries per unit of delay, 2 fs / 100
    float m_fbL = 0.f;
    float m_fbR = 0.f;

    CHalfbandFilter m_halfband;
    std::vector<CChorusLFO> m_lfo;
    COnePoleHP m_hpL, m_hpR;
};
