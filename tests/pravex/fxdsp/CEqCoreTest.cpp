/*
 * Measures the EQ core's output level and compares it with a frequency response computed
 * separately in double precision. Make turns one Settings value into a configured core, MeasuredDb
 * pushes a sine through ProcessFrame, and ModelDb evaluates the same settings analytically. The
 * core carries filter memories from frame to frame, so level measurements drop a settling span
 * first, which also lets one core serve several frequencies in turn. Further tests read the gains
 * and the normaliser directly, or check constant input, a mode change and clearing.
 */
#include "pravex/fx/dsp/CEqCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kRate = 48000.f;

struct Settings {
    float bass, bassFreq, treble, trebleFreq;
    bool two;
};

// The section count is set before SetParameters, so that call tunes whichever sections the mode
// uses. Returning by value gives the caller a core with its own memories.
CEqCore Make(const Settings& s)
{
    CEqCore eq;
    eq.Init(kRate);
    eq.SetTwoSections(s.two);
    eq.SetParameters(s.bass, s.bassFreq, s.treble, s.trebleFreq);
    return eq;
}

// A control of 0.5 is 440 Hz and each 0.1 is an octave: 0.3 gives 440 / 4 = 110 Hz, 0.8 gives 440
// * 8 = 3,520 Hz.
double CornerHz(double v) { return 440.0 * std::pow(2.0, 10.0 * v - 5.0); }

// Analytic level of the EQ in dB at hz: (1 + gT * HP + gB * LP) * n per section.
double ModelDb(const Settings& s, double hz)
{
    using C = std::complex<double>;
    const C z1 = std::polar(1.0, -2.0 * kPi * hz / kRate);
    // Dividing by half the rate makes this exp(-2 pi f / rate); 110 Hz at 48 kHz gives a pole of
    // about 0.9857.
    const double bl = std::exp(-kPi * CornerHz(s.bassFreq) / (kRate / 2.0));
    const double bh = std::exp(-kPi * CornerHz(s.trebleFreq) / (kRate / 2.0));
    // The gain is what gets added to the dry signal, hence the minus 1: a boost of 1.5 gives
    // 10^0.75 - 1 = 4.6234, and 0 adds nothing.
    const double gB = std::pow(10.0, 0.5 * s.bass) - 1.0;
    const double gT = std::pow(10.0, 0.5 * s.treble) - 1.0;
    // With gB = 4.6234 and gT = 0, one section gives 1 / (1 + 0.92468) = 0.51957 and two give 1 /
    // (1 + 1.38702) = 0.41893.
    const double n = 1.0 / (1.0 + (gB + gT) * (s.two ? 0.3 : 0.2));
    const C lp = (1.0 - bl) / (1.0 - bl * z1);
    // The scale makes the high-pass exactly 1 at Nyquist, where z1 is -1, and the factor (1 - z1)
    // makes it 0 at DC.
    const C hp = 0.5 * (1.0 + bh) * (1.0 - z1) / (1.0 - bh * z1);
    const double section = std::abs((1.0 + gT * hp + gB * lp) * n);
    return 20.0 * std::log10(s.two ? section * section : section);
}

// Steady-state level of a sine through the left channel, relative to the input, in dB.
double MeasuredDb(CEqCore& eq, double hz)
{
    // Half a second holds a whole number of half cycles for any integer frequency, so the summed
    // squares are not skewed by a partial cycle.
    const int settle = 9600, measure = 24000;
    double in2 = 0.0, out2 = 0.0;
    for (int n = 0; n < settle + measure; ++n) {
        float l = float(std::sin(2.0 * kPi * hz * n / kRate));
        // ProcessFrame overwrites its arguments, so the input has to be kept before the call.
        const float x = l;
        float r = 0.f;
        eq.ProcessFrame(l, r);
        if (n >= settle) {
            in2 += double(x) * x;
            out2 += double(l) * l;
        }
    }
    return 10.0 * std::log10(out2 / in2);
}

TEST(CEqCore, GainsAndNormaliser)
{
    const struct {
        Settings s;
        float gB, gT, n;
    } cases[] = {
        {{0.f, 0.3f, 0.f, 0.8f, false}, 0.f, 0.f, 1.f},
        {{1.5f, 0.3f, 0.f, 0.8f, false}, 4.6234f, 0.f, 0.51957f},
        {{1.5f, 0.3f, 0.f, 0.8f, true}, 4.6234f, 0.f, 0.41893f},
        {{1.f, 0.3f, 0.5f, 0.8f, false}, 2.16228f, 0.77828f, 0.62967f},
    };
    for (const auto& c : cases) {
        CEqCore eq = Make(c.s);
        EXPECT_NEAR(eq.GetBassGain(), c.gB, 1e-4);
        EXPECT_NEAR(eq.GetTrebleGain(), c.gT, 1e-4);
        EXPECT_NEAR(eq.GetNormaliser(), c.n, 1e-4);
    }
}

// With both gains 0 the normaliser is 1 and a section reduces to its dry path, whatever the
// corners are. The phase grows with n squared, which sweeps the tone across the band, and the
// unequal channels would expose a swap.
TEST(CEqCore, ZeroBoostsPassTheInputUnchanged)
{
    CEqCore eq = Make({0.f, 0.1f, 0.f, 1.0f, true});
    for (int n = 0; n < 2000; ++n) {
        float l = float(std::sin(0.01 * n * n));
        float r = -0.5f * l;
        const float l0 = l, r0 = r;
        eq.ProcessFrame(l, r);
        ASSERT_NEAR(l, l0, 1e-6f) << "frame " << n;
        ASSERT_NEAR(r, r0, 1e-6f) << "frame " << n;
    }
}

// A constant input settles to (1 + gB) * n per section: +9.31 dB with one section and
// +14.89 dB with two at full bass boost.
TEST(CEqCore, BassBoostAtDc)
{
    const struct {
        Settings s;
        double db;
    } cases[] = {{{1.5f, 0.3f, 0.f, 0.8f, false}, 9.31}, {{1.5f, 0.3f, 0.f, 0.8f, true}, 14.89}};
    for (const auto& c : cases) {
        CEqCore eq = Make(c.s);
        float l = 0.f, r = 0.f;
        for (int n = 0; n < 48000; ++n) {
            // The previous output is still in l and r, so the constant must be written again
            // before each call.
            l = 1.f;
            r = 1.f;
            eq.ProcessFrame(l, r);
        }
        EXPECT_NEAR(20.0 * std::log10(l), c.db, 0.01);
        EXPECT_FLOAT_EQ(l, r);
    }
}

TEST(CEqCore, BandLevelsAtTheirFrequencies)
{
    const struct {
        Settings s;
        double hz;
    } cases[] = {
        // bass shelf at 110 Hz: boosted below, normalised down far above
        {{1.5f, 0.3f, 0.f, 0.8f, false}, 30.0},
        {{1.5f, 0.3f, 0.f, 0.8f, false}, 110.0},
        {{1.5f, 0.3f, 0.f, 0.8f, false}, 5000.0},
        {{1.5f, 0.3f, 0.f, 0.8f, true}, 30.0},
        {{1.5f, 0.3f, 0.f, 0.8f, true}, 5000.0},
        // treble shelf at 3,520 Hz
        {{0.f, 0.3f, 1.2f, 0.8f, false}, 200.0},
        {{0.f, 0.3f, 1.2f, 0.8f, false}, 3520.0},
        {{0.f, 0.3f, 1.2f, 0.8f, false}, 16000.0},
        {{0.f, 0.3f, 1.2f, 0.8f, true}, 16000.0},
        // both bands: a dip in the middle
        {{1.f, 0.2f, 1.f, 0.9f, true}, 40.0},
        {{1.f, 0.2f, 1.f, 0.9f, true}, 1000.0},
        {{1.f, 0.2f, 1.f, 0.9f, true}, 15000.0},
    };
    for (const auto& c : cases) {
        CEqCore eq = Make(c.s);
        EXPECT_NEAR(MeasuredDb(eq, c.hz), ModelDb(c.s, c.hz), 0.05)
            << c.hz << " Hz, bass " << c.s.bass << " treble " << c.s.treble << " two " << c.s.two;
    }
    // The listener's view of the shelves: bass up at 30 Hz and cut far above, treble the reverse.
    CEqCore bass = Make({1.5f, 0.3f, 0.f, 0.8f, false});
    EXPECT_GT(MeasuredDb(bass, 30.0), 8.0);
    // Far above the corner the low-pass term fades and the level nears the normaliser alone: 20
    // log10(0.51957) is about -5.7 dB.
    EXPECT_LT(MeasuredDb(bass, 8000.0), -5.0);
    CEqCore treble = Make({0.f, 0.3f, 1.5f, 0.8f, false});
    EXPECT_LT(MeasuredDb(treble, 50.0), -5.0);
    EXPECT_GT(MeasuredDb(treble, 20000.0), 8.0);
}

// Switching to two sections must also tune the second section's filters, even when no control
// value changed.
TEST(CEqCore, ModeChangeTunesTheSecondSection)
{
    const Settings one{1.5f, 0.3f, 0.8f, 0.8f, false};
    CEqCore eq = Make(one);
    eq.SetTwoSections(true);
    eq.SetParameters(one.bass, one.bassFreq, one.treble, one.trebleFreq);
    Settings two = one;
    two.two = true;
    EXPECT_NEAR(eq.GetNormaliser(), 1.0 / (1.0 + (eq.GetBassGain() + eq.GetTrebleGain()) * 0.3), 1e-6);
    for (double hz : {30.0, 1000.0, 12000.0})
        EXPECT_NEAR(MeasuredDb(eq, hz), ModelDb(two, hz), 0.05) << hz << " Hz";
}

TEST(CEqCore, ClearStateSilencesTheMemoriesAndKeepsTheCurve)
{
    const Settings s{1.5f, 0.3f, 1.f, 0.8f, true};
    CEqCore eq = Make(s);
    float l = 0.f, r = 0.f;
    for (int n = 0; n < 4800; ++n) {
        l = r = 1.f;
        eq.ProcessFrame(l, r);
    }
    // The constant input has charged the low-pass memories by now; left in place, they would sound
    // in the zero frame that follows.
    eq.ClearState();
    l = r = 0.f;
    eq.ProcessFrame(l, r);
    EXPECT_LT(std::fabs(l), 1e-15f);
    EXPECT_LT(std::fabs(r), 1e-15f);
    // This would fail if clearing also reset the coefficients, since no parameters are set again.
    EXPECT_NEAR(MeasuredDb(eq, 1000.0), ModelDb(s, 1000.0), 0.05);
}

}  // namespace
