// Stereo echo: two long delay lines whose taps pass an optional smear (two allpass diffusers per
// channel), a one-pole low-pass and a one-pole high-pass; the filtered taps are fed back into the
// same line (normal mode) or into the other line (ping-pong), spread by a width control and mixed
// with the dry input on the equal-power curve.
//
// Built where the owning module is prepared (it allocates); everything else runs on the audio
// thread without allocation.
#pragma once

#include "pravex/fx/dsp/CDelayBuffer.h"
#include "pravex/fx/dsp/OnePoleFilters.h"

#include <cstdint>
#include <vector>

class CDelayCore {
public:
    explicit CDelayCore(float sampleRate);

    // Zeroes the lines and diffusers and clears the four filters.
    void Mute();

    // Delay times in seconds. Each tap reads 10 .. N-1 samples back. Returns the shorter of the two
    // requested times in samples (truncated, not clamped to the line; 0 for negative or NaN times).
    int SetDelayTimes(float secondsL, float secondsR);
    // 0..1 (clamped): dry = E(1 - x), wet = 1 - dry
    void SetDryWet(float x);
    // used as given
    void SetFeedback(float fb) { m_fb = fb; }
    // 0..1 (clamped): 1 keeps the channels apart, 0 sends their mean to both outputs
    void SetWidth(float x);
    // 0..1 (clamped): share of the input entering the left line in ping-pong mode
    void SetSpread(float x);
    // 0 switches the diffusers off; up to 1 (clamped) blends them in
    void SetSmearing(float x);
    // cut-offs as control voltages, 440 * 2^(10 v - 5) Hz
    void SetFilters(float lowPassVolts, float highPassVolts);
    // 0 normal, other values ping-pong
    void SetMode(int mode) { m_mode = mode != 0 ? 1 : 0; }

    void Process(const float* inL, const float* inR, float* outL, float* outR, int frames);

    // Frames in a row whose filtered taps both stayed below 2^-31.
    int GetQuietFrames() const { return m_quiet; }
    void ResetQuietFrames() { m_quiet = 0; }

    int GetLineSize() const { return m_size; }
    int GetDelayL() const { return m_delayL; }
    int GetDelayR() const { return m_delayR; }
    float GetDry() const { return m_dry; }
    float GetWet() const { return m_wet; }
    int GetDiffuserLength(int channel, int i) const { return m_diff[channel * 2 + i].GetSize(); }

private:
    int ClampDelay(double samples) const;

    float m_sampleRate;
    int m_size = 0;
    int m_mask = 0;
    int m_write = 0;
    int m_delayL = 400;
    int m_delayR = 400;
    int m_mode = 0;
    int m_quiet = 0;

    float m_fb = 0.5f;
    float m_wet = 0.f;
    float m_dry = 0.f;
    float m_widthA = 1.f;
    float m_widthB = 0.f;
    float m_smear = 0.f;
    float m_direct = 1.f;
    float m_spreadA = 1.f;
    float m_spreadB = 0.f;
    bool m_smearOn = false;

    // left 0, left 1, right 0, right 1
    CDelayBuffer m_diff[4];
    std::vector<float> m_diffMem[4];
    std::vector<float> m_lineL;
    std::vector<float> m_lineR;
    COnePoleLP m_lpL, m_lpR;
    COnePoleHP m_hpL, m_hpR;
};
