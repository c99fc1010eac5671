/*
 * Runs CFilterCore one frame at a time and compares its output with known levels. The Filter
 * fixture sets up filter 1 alone, with filter 2 cut off from input, so a measured level belongs to
 * one filter. Setup comes first, then the public mode fields, then UpdateCoefficients, and then
 * ProcessFrame carries two stereo pairs and two output gains to a left and right result. Slopes
 * are judged by RMS gain in decibels, while routing, clamping and coefficients are compared as
 * numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "pravex/modules/CFilterCore.h"

namespace {

constexpr float kRate = 44100.f;
constexpr double kPi = 3.14159265358979323846;

// Voltage of a frequency: 0.5 is 440 Hz, 0.1 per octave.
float Volt(double hz) { return float(0.5 + std::log2(hz / 440.0) / 10.0); }

struct Filter {
    Filter(int mode, bool steep, float cutoff, float resonance = 0.f, float drive = 1.f)
    {
        core.Setup(kRate);
        core.filterMode[0] = mode;
        core.steep[0] = steep;
        core.inputMode[1] = CFilterCore::kNoInput;
        // The first three values belong to filter 1 and the next three to filter 2. The mode
        // fields are written before this call so that the coefficients and the mode gain match
        // them.
        core.UpdateCoefficients(cutoff, resonance, drive, 0.5f, 0.f, 1.f, true);
    }
    // Gain (output RMS over input RMS) of filter 1 for a sine of amplitude 0.1 on both channels.
    double Gain(double hz)
    {
        double in = 0.0, outL = 0.0, outR = 0.0;
        for (int n = 0; n < 12288; ++n) {
            const float x = float(0.1 * std::sin(2.0 * kPi * hz * n / kRate));
            float l, r;
            core.ProcessFrame(x, x, 0.f, 0.f, 1.f, 1.f, l, r);
            // The first 4096 frames let the ladder settle and are left out. The 8192 that remain
            // last about 0.186 s, which still holds some ten cycles of the lowest tone used, 55
            // Hz.
            if (n >= 4096) {
                in += double(x) * x;
                outL += double(l) * l;
                outR += double(r) * r;
            }
        }
        // The tolerance grows with the output energy; the tiny constant keeps it above zero when
        // the output is silent.
        EXPECT_NEAR(outL, outR, 1e-6 * (outL + 1e-20)) << "left and right alike";
        return std::sqrt(outL / in);
    }
    CFilterCore core;
};

// An amplitude gain of 1.2 is about 1.58 dB. A gain of zero gives minus infinity, which fails a
// lower bound.
double Db(double gain) { return 20.0 * std::log10(gain); }

TEST(CFilterCore, LowpassAndHighpassSlopes)
{
    // The limits leave room around the ideal slope. With the cutoff at 440 Hz, 1760 Hz is two
    // octaves up: 24 dB per octave gives about 48 dB down where the table asks for 36. At 7040 Hz,
    // four octaves up, it is about 96 dB against 72.
    struct Case { int mode; bool steep; double hz; double minDb; double maxDb; };
    // Cutoff 440 Hz, no resonance. Passbands sit at the mode gain (1.2 lowpass, 1.1 steep
    // highpass, 1.2 gentle highpass). The lowpass taps fall by 24 or 12 dB per octave; the steep
    // highpass tap is three-pole (18 dB per octave), the gentle one one-pole (6 dB per octave).
    const Case cases[] = {
        {CFilterCore::kLowpass, true, 55.0, Db(1.2) - 1.0, Db(1.2) + 0.5},
        {CFilterCore::kLowpass, true, 1760.0, -80.0, Db(1.2) - 36.0},
        {CFilterCore::kLowpass, true, 7040.0, -200.0, Db(1.2) - 72.0},
        {CFilterCore::kLowpass, false, 55.0, Db(1.2) - 1.0, Db(1.2) + 0.5},
        {CFilterCore::kLowpass, false, 1760.0, Db(1.2) - 36.0, Db(1.2) - 18.0},
        {CFilterCore::kHighpass, true, 7040.0, Db(1.1) - 1.5, Db(1.1) + 1.0},
        {CFilterCore::kHighpass, true, 55.0, -200.0, Db(1.1) - 36.0},
        {CFilterCore::kHighpass, false, 7040.0, Db(1.2) - 1.5, Db(1.2) + 1.0},
        {CFilterCore::kHighpass, false, 110.0, Db(1.2) - 16.0, Db(1.2) - 9.0},
    };
    for (const Case& c : cases) {
        // A fresh filter per case keeps the state left by one tone out of the next measurement.
        Filter f(c.mode, c.steep, 0.5f);
        const double db = Db(f.Gain(c.hz));
        EXPECT_GE(db, c.minDb) << c.mode << (c.steep ? " 24dB " : " 12dB ") << c.hz;
        EXPECT_LE(db, c.maxDb) << c.mode << (c.steep ? " 24dB " : " 12dB ") << c.hz;
    }
}

TEST(CFilterCore, BandpassPeaksAtTheCutoffAndCutoffTracks)
{
    for (bool steep : {false, true}) {
        Filter f(CFilterCore::kBandpass, steep, Volt(880.0));
        const double peak = f.Gain(880.0);
        // One filter measures several tones here, so the frames that Gain skips also let the
        // previous tone die away.
        EXPECT_GT(peak, 3.0 * f.Gain(110.0)) << steep;
        EXPECT_GT(peak, 3.0 * f.Gain(7040.0)) << steep;
        EXPECT_GT(peak, 0.3) << steep;
    }
    // Raising the cutoff an octave lets a tone above it through.
    Filter low(CFilterCore::kLowpass, true, 0.5f);
    Filter high(CFilterCore::kLowpass, true, 0.6f);
    // 1760 Hz lies two octaves above the lower cutoff and one above the higher, so one octave of a
    // 24 dB slope separates the two levels. The bound of 18 dB allows for the gentler slope near
    // the cutoff.
    EXPECT_GT(Db(high.Gain(1760.0)) - Db(low.Gain(1760.0)), 18.0);
}

TEST(CFilterCore, ResonanceRaisesTheCutoffRegion)
{
    Filter flat(CFilterCore::kLowpass, true, 0.5f, 0.f);
    Filter res(CFilterCore::kLowpass, true, 0.5f, 1.2f);
    EXPECT_GT(Db(res.Gain(440.0)) - Db(flat.Gain(440.0)), 6.0);
    EXPECT_LT(res.Gain(55.0), flat.Gain(55.0));  // a resonant ladder loses some bass
}

TEST(CFilterCore, BypassPassesTheInputAndRoutingFollowsTheLanes)
{
    CFilterCore core;
    core.Setup(kRate);
    core.filterMode[0] = CFilterCore::kBypass;
    core.filterMode[1] = CFilterCore::kBypass;
    core.UpdateCoefficients(0.5f, 0.f, 50.f, 0.5f, 0.f, 50.f, true);  // drive ignored
    float l, r;
    // The last two inputs scale the filters' outputs, so 0.25 times 2 gives 0.5 and -0.5 times 2
    // gives -1.
    core.ProcessFrame(0.25f, -0.5f, 0.f, 0.f, 2.f, 1.f, l, r);
    EXPECT_FLOAT_EQ(l, 0.5f);
    EXPECT_FLOAT_EQ(r, -1.f);
    core.ProcessFrame(0.f, 0.f, 0.125f, 0.375f, 1.f, 1.f, l, r);  // filter 2 on its own pair
    EXPECT_FLOAT_EQ(l, 0.125f);
    EXPECT_FLOAT_EQ(r, 0.375f);
    core.inputMode[0] = CFilterCore::kSummedInputs;  // filter 1 also takes pair 2
    core.inputMode[1] = CFilterCore::kNoInput;       // filter 2 contributes nothing
    // The new input modes take effect without another UpdateCoefficients. Filter 1 adds the pairs:
    // 0.25 + 0.125 = 0.375 on the left and 0 + 0.5 = 0.5 on the right.
    core.ProcessFrame(0.25f, 0.f, 0.125f, 0.5f, 1.f, 1.f, l, r);
    EXPECT_FLOAT_EQ(l, 0.375f);
    EXPECT_FLOAT_EQ(r, 0.5f);
}

// Controls outside their ranges act as the range's ends; NaN controls still give finite output.
TEST(CFilterCore, ControlsAreClamped)
{
    // In a pair, a lies outside the range and b is the end it must act as. The flag tells whether
    // the pair is a resonance or a drive; the other control stays at 1 for drive or 0.3 for
    // resonance.
    struct Pair { float a; float b; bool resonance; };
    for (const Pair& p : {Pair{0.1f, 1.f, false}, Pair{2000.f, 1000.f, false},
                          Pair{-1.f, 0.f, true}, Pair{7.f, 5.f, true}}) {
        Filter fa(CFilterCore::kLowpass, true, 0.55f, p.resonance ? p.a : 0.3f,
                  p.resonance ? 1.f : p.a);
        Filter fb(CFilterCore::kLowpass, true, 0.55f, p.resonance ? p.b : 0.3f,
                  p.resonance ? 1.f : p.b);
        for (int n = 0; n < 2000; ++n) {
            const float x = float(0.3 * std::sin(0.05 * n));
            float la, ra, lb, rb;
            fa.core.ProcessFrame(x, x, 0.f, 0.f, 1.f, 1.f, la, ra);
            fb.core.ProcessFrame(x, x, 0.f, 0.f, 1.f, 1.f, lb, rb);
            // Exact equality is right here, because once the control is clamped both filters do
            // the same arithmetic on the same input.
            ASSERT_EQ(la, lb) << p.a;
            ASSERT_TRUE(std::isfinite(la));
        }
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Filter f(CFilterCore::kBandpass, true, nan, nan, nan);
    // A NaN that reached the ladder's feedback state would stay there, so the output is checked
    // over a long run.
    for (int n = 0; n < 4000; ++n) {
        float l, r;
        f.core.ProcessFrame(0.5f, -0.5f, 0.f, 0.f, 1.f, 1.f, l, r);
        ASSERT_TRUE(std::isfinite(l) && std::isfinite(r));
    }
}

TEST(CFilterCore, ModeGainsAndNyquistClamp)
{
    CFilterCore core;
    core.Setup(kRate);
    // 22050 Hz is about 5.647 octaves above 440 Hz, which puts the limit near 1.0647. The cutoff
    // of 1.0 used below is therefore still under it, while 1.5, 3 and 4 are above.
    EXPECT_NEAR(core.GetNyquistVoltage(), Volt(22050.0), 1e-5);
    struct Case { int mode; bool steep; float cutoff; float gain; };
    const Case cases[] = {
        {CFilterCore::kBandpass, true, 0.7f, 3.f},
        {CFilterCore::kBandpass, true, 1.0f, 11.1f},
        {CFilterCore::kBandpass, false, 0.7f, 1.5f},
        {CFilterCore::kHighpass, true, 0.5f, 1.1f},
        {CFilterCore::kHighpass, false, 0.5f, 1.2f},
        {CFilterCore::kHighpass, true, 0.3f, 1.f},
        {CFilterCore::kLowpass, true, 4.f, 1.2f * 0.5f},  // above Nyquist: 1/v from the raw 4.0
        {CFilterCore::kBypass, true, 0.5f, 1.f},
    };
    for (const Case& c : cases) {
        core.filterMode[0] = c.mode;
        core.steep[0] = c.steep;
        core.UpdateCoefficients(c.cutoff, 0.f, 1.f, 0.5f, 0.f, 1.f, true);
        EXPECT_NEAR(core.GetModeGain(0), c.gain, 1e-4) << c.mode << " " << c.cutoff;
    }
    // Above the Nyquist voltage the stage coefficient is that of fs/2.
    core.filterMode[0] = CFilterCore::kLowpass;
    core.UpdateCoefficients(core.GetNyquistVoltage(), 1.f, 1.f, 0.5f, 0.f, 1.f, true);
    const float nyquistStage = core.GetStageCoefficient(0);
    const float nyquistFeedback = core.GetFeedback(0) * core.GetNyquistVoltage();  // undo 1/v
    for (float v : {1.5f, 3.f}) {
        core.UpdateCoefficients(v, 1.f, 1.f, 0.5f, 0.f, 1.f, true);
        EXPECT_FLOAT_EQ(core.GetStageCoefficient(0), nyquistStage) << v;
        // The feedback keeps dividing by the raw voltage although the stage coefficient has
        // stopped moving, so at 3.0 it is half of what it is at 1.5.
        EXPECT_NEAR(core.GetFeedback(0), nyquistFeedback / v, 1e-5) << v;
    }
    // 0.9 is 7040 Hz, below the limit, so the coefficient must be smaller than the clamped one.
    // This shows that the clamp doesn't act too early.
    core.UpdateCoefficients(0.9f, 1.f, 1.f, 0.5f, 0.f, 1.f, true);
    EXPECT_GT(core.GetStageCoefficient(0), 0.f);
    EXPECT_LT(core.GetStageCoefficient(0), nyquistStage);
    EXPECT_NEAR(CFilterCore::ResonanceScale(1.f), 2.944f, 1e-3);
}

TEST(CFilterCore, SilenceSettlesWithoutDenormals)
{
    for (bool warm : {false, true}) {
        Filter f(CFilterCore::kLowpass, true, 0.4f, 0.8f);
        f.core.warm = warm;
        float l = 0.f, r = 0.f;
        // Charges the ladder with a constant, so that there is a tail to decay once the input
        // drops to zero.
        for (int n = 0; n < 200; ++n)
            f.core.ProcessFrame(0.5f, 0.5f, 0.f, 0.f, 1.f, 1.f, l, r);
        for (int n = 0; n < 100000; ++n) {
            f.core.ProcessFrame(0.f, 0.f, 0.f, 0.f, 1.f, 1.f, l, r);
            // A recursive tail can pass through subnormal floats on its way to zero, and those are
            // slow on many processors. The check runs on each silent frame because the last value
            // alone would not show it.
            ASSERT_NE(std::fpclassify(l), FP_SUBNORMAL);
        }
        EXPECT_LT(std::fabs(l), 1e-9f);
        EXPECT_LT(std::fabs(r), 1e-9f);
    }
}

TEST(CFilterCore, WarmDriveSaturatesLoudInput)
{
    Filter clean(CFilterCore::kLowpass, true, 0.8f, 0.f, 1.f);
    Filter hot(CFilterCore::kLowpass, true, 0.8f, 0.f, 20.f);
    hot.core.warm = true;
    // Drive compensation keeps the level in bounds while the saturators limit the peaks.
    double peakClean = 0.0, peakHot = 0.0;
    for (int n = 0; n < 8000; ++n) {
        const float x = float(0.8 * std::sin(2.0 * kPi * 110.0 * n / kRate));
        float l, r;
        clean.core.ProcessFrame(x, x, 0.f, 0.f, 1.f, 1.f, l, r);
        // Peaks count from the first frame, so the onset is held to the same limit as the steady
        // tone.
        peakClean = std::max(peakClean, double(std::fabs(l)));
        hot.core.ProcessFrame(x, x, 0.f, 0.f, 1.f, 1.f, l, r);
        ASSERT_TRUE(std::isfinite(l));
        peakHot = std::max(peakHot, double(std::fabs(l)));
    }
    EXPECT_GT(peakClean, 0.5);
    EXPECT_LT(peakHot, 2.0 * 1.2);
    // The lower bound rules out a drive compensation that passes the upper limit by muting the
    // signal.
    EXPECT_GT(peakHot, 0.05);
}

}  // namespace
