/*
 * Drives the distortion and the two-channel EQ with known signals and compares the output with
 * closed-form values or bounds. Settings are written straight into the effect's fields, then a
 * block goes through in place, so each buffer holds input before the call and output after it. The
 * effect keeps state between calls, which the sine tests rely on when they feed one long signal in
 * short blocks, and which most cases shed by building a fresh Rig. Curve tests read the first
 * sample, while frequency tests read the peak of the second half, after the start-up transient.
 */
#include "sarn/engine/DistortionEq.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Rig {
    // Must stay above fx: members are constructed in declaration order and fx is built from rate.
    // The constructor body sets the sampling frequency only after both exist.
    Module rate;
    DistortionEq fx{rate};
    explicit Rig(float fs = 44100.0f) { rate.SetSamplingFrequency(fs); }
};

// Runs `n` copies of x through the distortion (both channels) and returns the first output.
float firstOutput(Rig& rig, float x, int n = 1)
{
    // Both channels get the same input, so the comparison below also catches channels that are
    // shaped differently.
    std::vector<float> l(n, x), r(n, x);
    float* buf[2] = {l.data(), r.data()};
    rig.fx.Distortion(n, buf);
    EXPECT_EQ(l[0], r[0]);
    return l[0];
}

// Steady output peak of one band for a sine of amplitude 1, so the result is the linear gain at f.
// fs must match the rate given to the Rig, or the sine lands on another frequency.
double eqLevel(Rig& rig, int band, double f, double fs)
{
    // Half a second: at 20 Hz the measured second half still spans five periods. At 48 kHz this is
    // 24,000 samples, so the last block has 448 frames instead of 512.
    const int n = static_cast<int>(fs / 2);
    std::vector<float> l(n), r(n);
    for (int i = 0; i < n; ++i)
        l[i] = r[i] = static_cast<float>(std::sin(2 * kPi * f * i / fs));
    for (int i = 0; i < n; i += 512) {
        float* buf[2] = {l.data() + i, r.data() + i};
        rig.fx.EQ(band, std::min(512, n - i), buf);
    }
    double peak = 0;
    for (int i = n / 2; i < n; ++i)
        peak = std::max(peak, static_cast<double>(std::fabs(l[i])));
    return peak;
}

} // namespace

TEST(Distortion, TransferCurveValues)
{
    // Colour 1 on an even type switches the tone filter off, so the first output sample is the
    // shaped value itself (times the DC blocker's b0 for the clip type); amount 1 is fully wet.
    Rig ref;
    // The clip type's first output carries the DC blocker's b0, so the expected values take it
    // from the same 5 Hz calculation at the same default rate.
    float a1d, b0d;
    ref.rate.calcHp1(5.0f, &a1d, &b0d);
    struct Case {
        int type;
        float drive, x;
        double y;
    };
    // Crunch at drive 1 turns 0.5 into tanh(32), an input gain of 64, scaled by 0.25. Valve
    // subtracts 0.28913 = 0.25 / (1 - exp(-2)), so that input 0 gives 0; at u = 0 the quotient
    // tends to 0.125, and 0.125 - 0.28913 = -0.16413. Clip is asymmetric: before b0, input 2 gives
    // 1.833 and 4 gives 2, yet -2 stays -2.
    const Case cases[] = {
        {DistortionEq::kLpCrunch, 0.0f, 0.5f, std::tanh(0.5)},
        {DistortionEq::kLpCrunch, 1.0f, 0.5f, 0.25 * std::tanh(32.0)},
        {DistortionEq::kLpToxic, 0.0f, 0.5f, 0.25 * (1.0 - 0.5 * std::pow(10.0, -0.5))},
        {DistortionEq::kLpToxic, 0.0f, -0.5f, -0.25 * (1.0 - 0.5 * std::pow(10.0, -0.5))},
        {DistortionEq::kLpValve, 0.0f, 0.0f, 0.0},
        {DistortionEq::kLpValve, 0.0f, 0.5f,
         (0.5 / (1.0 - std::exp(-4.0)) - 0.28912941068741643) / 0.5},
        {DistortionEq::kLpValve, 0.0f, -0.5f, -0.1641294 / 0.5}, // u = 0: the limit value
        {DistortionEq::kLpOnly, 0.5f, 0.7f, 0.7},
        {DistortionEq::kLpClip, 0.0f, 0.2f, b0d * 0.2},
        {DistortionEq::kLpClip, 0.0f, 2.0f, b0d * (3.0 - 0.25) / 6.0 / 0.25},
        {DistortionEq::kLpClip, 0.0f, 4.0f, b0d * 0.5 / 0.25},
        {DistortionEq::kLpClip, 0.0f, -2.0f, b0d * -2.0},
    };
    for (const Case& c : cases) {
        // A new Rig per case keeps filter state from the previous curve out of the single sample
        // measured.
        Rig rig;
        rig.fx.m_nDistType = c.type;
        rig.fx.m_fDistColour = 1.0f;
        rig.fx.m_fDistDrive = c.drive;
        rig.fx.m_fDistAmt = 1.0f;
        EXPECT_NEAR(firstOutput(rig, c.x), c.y, 2e-5) << "type " << c.type << " x " << c.x;
    }
}

TEST(Distortion, AmountRampsOverExactlyOneBlock)
{
    Rig rig;
    rig.fx.m_nDistType = DistortionEq::kLpCrunch;
    rig.fx.m_fDistColour = 1.0f;
    rig.fx.m_fDistAmt = 0.0f;
    std::vector<float> in(64), l, r;
    for (int i = 0; i < 64; ++i)
        in[i] = 0.8f * std::sin(0.2f * i);
    // Restores the input each time because Distortion overwrites it; the shared rig carries the
    // amount reached from one block to the next.
    auto block = [&] {
        l = in;
        r = in;
        float* buf[2] = {l.data(), r.data()};
        rig.fx.Distortion(64, buf);
    };
    block(); // after reset: the target (dry 1) at once
    EXPECT_EQ(0, std::memcmp(l.data(), in.data(), 64 * sizeof(float)));
    rig.fx.m_fDistAmt = 1.0f;
    block(); // ramps from dry to wet across this block
    EXPECT_FLOAT_EQ(l[0], in[0]);
    EXPECT_NE(l[63], std::tanh(in[63]));
    // Sample i is i/64 wet, so the last one still holds 1/64 of the dry signal and full wet begins
    // with the next block.
    EXPECT_NEAR(l[63], in[63] / 64 + std::tanh(in[63]) * 63 / 64, 1e-5);
    block(); // arrived
    for (int i = 0; i < 64; ++i)
        ASSERT_NEAR(l[i], std::tanh(in[i]), 1e-6) << i;
}

// The 0.01 limits demand more than a first-order slope: 5 kHz through a one-pole 100 Hz low-pass
// would still leave about 0.02.
TEST(Distortion, ToneFilterLowAndHighPass)
{
    struct Case {
        int type;
        float colour;
        double fLow, fHigh;
        bool lowPass;
    };
    const Case cases[] = {
        {DistortionEq::kLpOnly, 0.0f, 30.0, 5000.0, true},  // 100 Hz low-pass
        {DistortionEq::kHpOnly, 1.0f, 100.0, 15000.0, false}, // 2 kHz high-pass
    };
    const double fs = 44100.0;
    for (const Case& c : cases) {
        double level[2];
        const double freqs[2] = {c.fLow, c.fHigh};
        for (int j = 0; j < 2; ++j) {
            Rig rig;
            rig.fx.m_nDistType = c.type;
            rig.fx.m_fDistColour = c.colour;
            rig.fx.m_fDistDrive = 0.5f;
            rig.fx.m_fDistAmt = 1.0f;
            const int n = 22050;
            std::vector<float> l(n), r(n);
            for (int i = 0; i < n; ++i)
                l[i] = r[i] = static_cast<float>(0.5 * std::sin(2 * kPi * freqs[j] * i / fs));
            for (int i = 0; i < n; i += 256) {
                float* buf[2] = {l.data() + i, r.data() + i};
                rig.fx.Distortion(std::min(256, n - i), buf);
            }
            double peak = 0;
            for (int i = n / 2; i < n; ++i)
                peak = std::max(peak, static_cast<double>(std::fabs(l[i])));
            level[j] = peak / 0.5;
        }
        if (c.lowPass) {
            EXPECT_GT(level[0], 0.9) << c.type;
            EXPECT_LT(level[1], 0.01) << c.type;
        } else {
            EXPECT_LT(level[0], 0.01) << c.type;
            EXPECT_GT(level[1], 0.9) << c.type;
        }
    }
}

TEST(Distortion, FiniteAtEveryRateAndType)
{
    for (float fs : {44100.0f, 96000.0f, 192000.0f}) {
        for (int type = 0; type <= 8; ++type) {
            Rig rig(fs);
            rig.fx.m_nDistType = type;
            rig.fx.m_fDistColour = 0.3f;
            rig.fx.m_fDistDrive = 1.0f;
            rig.fx.m_fDistAmt = 1.0f;
            std::vector<float> l(4096), r(4096);
            uint32_t seed = 1;
            for (size_t i = 0; i < l.size(); ++i) {
                seed = seed * 1103515245u + 12345u;
                // The 16 bits taken from the seed map to -2 up to just under 2, which overdrives
                // the curves; the fixed seed repeats the same noise for each type and rate.
                l[i] = r[i] = 2.0f * (static_cast<float>((seed >> 9) & 0xFFFF) / 32768.0f - 1.0f);
            }
            float* buf[2] = {l.data(), r.data()};
            rig.fx.Distortion(4096, buf);
            for (float v : l)
                ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 50.0f) << fs << " type " << type;
        }
    }
}

TEST(Eq, BandLevelsAtTheirFrequencies)
{
    const double fs = 48000.0;
    struct Case {
        const char* what;
        uint8_t type;
        float freq, q, gain;
        double f, level;
    };
    // Band gains are linear amplitude factors, not dB: +10 dB is 10^(10/20), about 3.162.
    const double g10 = std::pow(10.0, 0.5);
    const Case cases[] = {
        {"peak +10 dB at fc", DistortionEq::kPeaking, 1000.0f, 1.0f, float(g10), 1000.0, g10},
        {"peak far below", DistortionEq::kPeaking, 1000.0f, 1.0f, float(g10), 20.0, 1.0},
        {"peak -10 dB at fc", DistortionEq::kPeaking, 3000.0f, 2.0f, float(1 / g10), 3000.0, 1 / g10},
        {"peak unity", DistortionEq::kPeaking, 500.0f, 10.0f, 1.0f, 500.0, 1.0},
        {"lo shelf bass", DistortionEq::kLoShelf, 200.0f, 1.0f, 2.0f, 20.0, 2.0},
        {"lo shelf treble", DistortionEq::kLoShelf, 200.0f, 1.0f, 2.0f, 15000.0, 1.0},
        {"hi shelf bass", DistortionEq::kHiShelf, 2000.0f, 1.0f, 0.5f, 20.0, 1.0},
        {"hi shelf treble", DistortionEq::kHiShelf, 2000.0f, 1.0f, 0.5f, 20000.0, 0.5},
    };
    for (const Case& c : cases) {
        Rig rig(static_cast<float>(fs));
        rig.fx.m_nEqType[1] = c.type;
        rig.fx.m_fEqFreq[1] = c.freq;
        rig.fx.m_fEqQ[1] = c.q;
        rig.fx.m_fEqGain[1] = c.gain;
        // The tolerance is 6 % of the expected level. It also absorbs the sampling of the peak: 20
        // kHz at 48 kHz has only 2.4 samples per period.
        EXPECT_NEAR(eqLevel(rig, 1, c.f, fs), c.level, 0.06 * c.level) << c.what;
    }
}

TEST(Eq, UnknownTypeOrBandLeavesSamplesUnchanged)
{
    Rig rig;
    rig.fx.m_nEqType[0] = 3;
    // Opposite signs in the two channels make a swap or a mix of them visible. Both EQ calls run
    // on these buffers, so the final check covers the two together.
    std::vector<float> l(32, 0.5f), r(32, -0.5f);
    float* buf[2] = {l.data(), r.data()};
    rig.fx.EQ(0, 32, buf);
    rig.fx.EQ(2, 32, buf);
    for (int i = 0; i < 32; ++i)
        ASSERT_TRUE(l[i] == 0.5f && r[i] == -0.5f) << i;
}
