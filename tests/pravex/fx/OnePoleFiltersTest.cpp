/*
 * Checks three one-pole filters, a low-pass, a doubled low-pass and a high-pass, against theory.
 * Expected gives the gain computed from the pole, MeasureLevel gives the gain seen when a sine
 * runs through the real filter, and the parameterised test compares the two in dB. The plain tests
 * look at coefficients, stored state and behaviour at DC and at half the sample rate. Init with
 * the sample rate comes before the other calls on a filter.
 */
#include "pravex/fx/dsp/OnePoleFilters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kRate = 48000.f;
constexpr float kCutoff = 1000.f;

enum class Kind { LP, LP2, HP };

// Analytic magnitude of the filter at frequency hz.
double Expected(Kind kind, double hz)
{
    // b is the pole: exp(-2 pi 1000 / 48000) = 0.877. The factor 1 - b gives the low-passes unity
    // gain at DC, and 0.5 (1 + b) does the same for the high-pass at half the rate, where |1 - z1|
    // is 2 and the denominator is 1 + b.
    const double b = std::exp(-2.0 * kPi * kCutoff / kRate);
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * hz / kRate);  // z^-1
    const double pole = std::abs(1.0 - b * z1);
    switch (kind) {
    case Kind::LP: return (1.0 - b) / pole;
    case Kind::LP2: return std::pow((1.0 - b) / pole, 2.0);
    case Kind::HP: return 0.5 * (1.0 + b) * std::abs(1.0 - z1) / pole;
    }
    return 0.0;
}

// Steady-state level of a sine through the filter, as a ratio of output to input RMS.
template <class F>
double MeasureLevel(F& filter, double hz)
{
    const int settle = 4800;
    // One second is measured, so a whole number of cycles fits for a frequency in whole Hz and the
    // RMS has no partial-cycle error.
    const int measure = 48000;
    double in2 = 0.0, out2 = 0.0;
    for (int n = 0; n < settle + measure; ++n) {
        const float x = float(std::sin(2.0 * kPi * hz * n / kRate));
        const float y = filter.Process(x);
        if (n >= settle) {
            in2 += double(x) * x;
            out2 += double(y) * y;
        }
    }
    return std::sqrt(out2 / in2);
}

struct LevelCase {
    Kind kind;
    double hz;
};

class OnePoleLevel : public ::testing::TestWithParam<LevelCase> {};

TEST_P(OnePoleLevel, SineLevelMatchesTheAnalyticResponse)
{
    const LevelCase c = GetParam();
    double level = 0.0;
    if (c.kind == Kind::LP) {
        COnePoleLP f;
        f.Init(kRate);
        f.SetCutoff(kCutoff);
        level = MeasureLevel(f, c.hz);
    } else if (c.kind == Kind::LP2) {
        COnePoleLP2 f;
        f.Init(kRate);
        f.SetCutoff(kCutoff);
        level = MeasureLevel(f, c.hz);
    } else {
        COnePoleHP f;
        f.Init(kRate);
        f.SetCutoff(kCutoff);
        level = MeasureLevel(f, c.hz);
    }
    const double expectedDb = 20.0 * std::log10(Expected(c.kind, c.hz));
    const double measuredDb = 20.0 * std::log10(level);
    EXPECT_NEAR(measuredDb, expectedDb, 0.05) << "at " << c.hz << " Hz";
}

INSTANTIATE_TEST_SUITE_P(
    Levels, OnePoleLevel,
    ::testing::Values(LevelCase{Kind::LP, 50}, LevelCase{Kind::LP, 1000}, LevelCase{Kind::LP, 8000},
                      LevelCase{Kind::LP2, 50}, LevelCase{Kind::LP2, 1000},
                      LevelCase{Kind::LP2, 8000}, LevelCase{Kind::HP, 50},
                      LevelCase{Kind::HP, 1000}, LevelCase{Kind::HP, 15000}));

TEST(OnePoleFilters, CutoffCornersGiveTheImpulseInvariantPole)
{
    // The -3 dB point of the single low-pass lies near its cutoff for cutoffs well below fs/2.
    EXPECT_NEAR(20.0 * std::log10(Expected(Kind::LP, kCutoff)), -3.0, 0.1);

    COnePoleLP lp;
    lp.Init(kRate);
    lp.SetCutoff(0.f);
    // c holds the negated pole: cutoff 0 gives exp(0) = 1, and a = 1 - 1 = 0 gives new input no
    // weight.
    EXPECT_FLOAT_EQ(-lp.c, 1.f);
    EXPECT_FLOAT_EQ(lp.a, 0.f);
    lp.SetOutput(0.7f);
    for (int i = 0; i < 1000; ++i)
        lp.Process(-1.f);
    EXPECT_NEAR(lp.y, 0.7f, 1e-6f) << "cutoff 0 holds its output";

    lp.SetCutoff(kRate / 2);
    // At half the rate the exponent is -pi, and exp(-pi) = 0.0432139.
    EXPECT_NEAR(-lp.c, 0.0432139f, 1e-6f);
}

TEST(OnePoleFilters, SetOutputStartsTheLowPassesAtTheValue)
{
    COnePoleLP lp;
    lp.Init(kRate);
    lp.SetOutput(0.3f);
    EXPECT_NEAR(lp.Process(0.3f), 0.3f, 1e-7f);
    COnePoleLP2 lp2;
    lp2.Init(kRate);
    lp2.SetOutput(-0.6f);
    EXPECT_NEAR(lp2.Process(-0.6f), -0.6f, 1e-7f);
    lp2.Reset();
    EXPECT_EQ(lp2.s1, 0.f);
    EXPECT_EQ(lp2.s2, 0.f);
}

TEST(OnePoleFilters, HighPassBlocksDcAndPassesNyquist)
{
    COnePoleHP hp;
    hp.Init(kRate);
    hp.SetCutoff(100.f);
    float y = 0.f;
    for (int i = 0; i < 48000; ++i)
        y = hp.Process(1.f);
    EXPECT_NEAR(y, 0.f, 1e-4f);
    hp.Reset();
    // Alternating signs make a tone at half the rate; fabs is needed because the sign of y depends
    // on where the loop stops.
    for (int i = 0; i < 2000; ++i)
        y = hp.Process((i & 1) ? -1.f : 1.f);
    EXPECT_NEAR(std::fabs(y), 1.f, 1e-3f);
}

}  // namespace
