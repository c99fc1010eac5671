#pragma once

#include <cstdint>

// Common base of the synthesizer engine and its effect units: the sampling frequency and the
// conversion and coefficient helpers every parameter mapping goes through.
//
// First-order filters run y[n] = b0*x[n] + b1*x[n-1] - a1*y[n-1] (bilinear transform; the low-pass,
// high-pass and high shelf pre-warp the cutoff with an arc tangent, the low shelf does not).
// The peaking filter runs y[n] = b0*x[n] + a1*(x[n-1] - y[n-1]) + b2*x[n-2] - a2*y[n-2].
//
// The helpers are pure functions of their arguments and the stored sampling frequency; they are
// called from whichever thread applies parameters.
class Module {
public:
    virtual ~Module() = default;

    // Stores fs in Hz and the per-sample increment of a 32-bit phase running at 1 Hz.
    void SetSamplingFrequency(float fs);
    void Reset() {}

    // Exponential map of x in 0..1 onto min..max (0 -> min, 1 -> max, 0.5 -> geometric mean).
    static float calcExpScale(float x, float min, float max);
    static double calcExpScale(double x, double min, double max);

    // Per-sample step of a linear ramp that crosses 1.0 in ms milliseconds.
    float calcLinDecay(float ms) const;
    float calcDblLinDecay(float x, float min, float max) const;
    float calcDblLinDecay2(float x, float min, float max, float k) const;
    // Per-sample multiplier that scales a value by base over ms milliseconds.
    float calcExpDecay(float ms, float base) const;
    float calcDblExpDecay(float x, float min, float max, float base) const;
    float calcDblExpDecay2(float x, float min, float max, float k, float base) const;

    // Bipolar pitch factor: x >= 0 rises up to `up` octaves, x < 0 falls up to `down` octaves.
    static float calcPitch(float x, float down, float up);
    static float calcLin2Db(float x, float floor);
    static float calcDb2Lin(float dB);
    // Linear gain of x in 0..1 mapped onto -range..+range dB.
    static float calcGain(float x, float range);
    static float calcGain(float dB);

    // First-order coefficients; fc in Hz, gain linear.
    void calcLp1(float fc, float* a1, float* b0) const;
    void calcHp1(float fc, float* a1, float* b0) const;
    void calcLoShelf1(float fc, float gain, float* a1, float* b0, float* b1) const;
    void calcHiShelf1(float fc, float gain, float* a1, float* b0, float* b1) const;
    // Second-order peaking coefficients; fc in Hz, gain linear at fc.
    void calcPeaking(double fc, double gain, double q, float* b0, float* a1, float* b2,
                     float* a2) const;

    // Capacity of the ResampleExcitation destination, in floats.
    static constexpr int kExcitationSize = 8192;
    // Resamples 16-bit src by step with 4-point Hermite interpolation into dst (kExcitationSize
    // floats). The output count trunc(len / step) is capped at kExcitationSize; src must be
    // readable up to index len + 1. The rest of dst is zeroed.
    static void ResampleExcitation(const int16_t* src, float* dst, double step, int len);

    // Derived classes set their own rate before use; the initial values only keep an early
    // helper call defined.
    double m_dSamplingFrequency = 44100.0;
    float m_fPhaseIncPerHz = 4294967296.0f / 44100.0f;

private:
    // Bilinear cutoff pre-warped with the arc tangent.
    float warpedOmega(float fc) const;
};
