/*
 * Tests a distortion core with five types: 0 to 2 are waveshapers, 3 holds samples and 4 is a
 * crusher. Make builds a configured core, and samples then go through ProcessFrame, which
 * overwrites the left and right values it is given. The tests cover coefficients, settled transfer
 * values, alias levels, output bounds and a change of type while running. The type is always set
 * before the parameters, since the coefficients depend on it.
 */
#include "pravex/fx/dsp/CDistortionCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

CDistortionCore Make(float rate, int type, float amount, float dryWet)
{
    CDistortionCore core;
    core.Setup(rate);
    core.SetType(type);
    core.SetParameters(amount, dryWet);
    return core;
}

// Level of frequency hz in v (Hann window), relative to a full-scale sine.
double Level(const std::vector<float>& v, double hz, double rate)
{
    // One DFT bin taken at hz. The Hann window keeps a strong fundamental from leaking into the
    // bins of weak aliases, and 2 / wsum scales a sine of amplitude 1 to a level of 1. v needs at
    // least two samples, as the window divides by size - 1.
    double re = 0.0, im = 0.0, wsum = 0.0;
    for (size_t i = 0; i < v.size(); ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * i / (v.size() - 1));
        re += w * v[i] * std::cos(2.0 * kPi * hz * i / rate);
        im += w * v[i] * std::sin(2.0 * kPi * hz * i / rate);
        wsum += w;
    }
    return 2.0 * std::hypot(re, im) / wsum;
}

TEST(CDistortionCore, DriveMakeupAndCrushCoefficients)
{
    // Amounts outside 0 to 1 behave like the nearest end: 5 gives the same drive as 1, and -1 the
    // same as 0. The crusher's half is its step divided by two and truncated: 741455 gives 370727.
    const struct {
        int type;
        float amount;
        float drive, makeup;
        int step, half;
        float offset, hold;
    } cases[] = {
        {0, 0.f, 1.f, 0.6f, 0, 0, 0.f, 0.f},
        {2, 1.f, 217.f, 0.1617f, 0, 0, 0.f, 0.f},
        {1, 5.f, 217.f, 0.1617f, 0, 0, 0.f, 0.f},  // clamped
        {0, -1.f, 1.f, 0.6f, 0, 0, 0.f, 0.f},
        {4, 0.f, 0.f, 0.f, 724, 362, 2.0504e-5f, 0.f},
        {4, 1.f, 0.f, 0.f, 741455, 370727, 1.5f - 1.5303299f, 0.f},
        {3, 0.f, 0.f, 0.f, 0, 0, 0.f, 2.f},
        {3, 1.f, 0.f, 0.f, 0, 0, 0.f, 8192.f},
    };
    for (const auto& c : cases) {
        const CDistortionCore core = Make(44100.f, c.type, c.amount, 1.f);
        // Only the columns that belong to the case's type are compared; the others are not read.
        if (c.type <= 2) {
            EXPECT_FLOAT_EQ(core.GetDrive(), c.drive) << c.type << " " << c.amount;
            EXPECT_NEAR(core.GetMakeup(), c.makeup, 1e-4f) << c.type << " " << c.amount;
        } else if (c.type == 4) {
            EXPECT_EQ(core.GetCrushStep(), c.step) << c.amount;
            EXPECT_EQ(core.GetCrushHalf(), c.half) << c.amount;
            EXPECT_NEAR(core.GetCrushOffset(), c.offset, 1e-6f) << c.amount;
        } else {
            EXPECT_FLOAT_EQ(core.GetHoldLength(), c.hold) << c.amount;
        }
    }
}

// Settled output for a constant input through the 4x chain.
float SteadyOutput(int type, float amount, float dryWet, float x)
{
    CDistortionCore core = Make(44100.f, type, amount, dryWet);
    float l = 0.f, r = 0.f;
    for (int i = 0; i < 2000; ++i) {
        // Both inputs are reloaded for each frame because ProcessFrame has replaced them with its
        // output.
        l = x;
        r = -x;
        core.ProcessFrame(l, r);
    }
    // For types 3 and 4 no mirror symmetry is expected, so r is compared with itself.
    EXPECT_NEAR(r, type <= 2 ? -l : r, 1e-4f);  // odd shapers: the right lane mirrors the left
    return l;
}

TEST(CDistortionCore, TransferValuesOfTheShapers)
{
    // At amount 0 the drive is 1 and the makeup 0.6. Type 0 is x(1 + |x|) / (x^2 + |x| + 1), type
    // 1 matches x / (1 + x^2 / 4) at both points, and type 2 clips at 1. Driven by 217, an input
    // of 0.1 becomes 21.7, clips to 1 and leaves as 0.1617. The half mix is linear: 0.5 x 0.6 +
    // 0.5 x 3 = 1.8.
    const struct {
        int type;
        float amount, dryWet, x, expected;
    } cases[] = {
        {0, 0.f, 1.f, 0.5f, 0.6f * (0.5f * 1.5f) / (0.25f + 1.5f)},
        {0, 0.f, 1.f, 2.f, 0.6f * (2.f * 3.f) / (4.f + 3.f)},
        {1, 0.f, 1.f, 0.5f, 0.6f * 0.5f / 1.0625f},
        {1, 0.f, 1.f, 2.f, 0.6f * 2.f / 2.f},
        {2, 0.f, 1.f, 0.5f, 0.3f},
        {2, 0.f, 1.f, 3.f, 0.6f},
        {2, 1.f, 1.f, 0.1f, 0.1617f},       // driven into the clip
        {2, 0.f, 0.5f, 3.f, 0.3f + 1.5f},  // half wet, half dry
        {0, 0.3f, 0.f, 0.7f, 0.7f},         // all dry: the input as it is
        {3, 0.5f, 1.f, 0.5f, 0.35f},        // a held constant, scaled by 0.7
    };
    for (const auto& c : cases)
        EXPECT_NEAR(SteadyOutput(c.type, c.amount, c.dryWet, c.x), c.expected, 2e-3f) << "type " << c.type << " x " << c.x;
}

TEST(CDistortionCore, OversamplingKeepsAliasesLow)
{
    // A driven 5 kHz sine through the hard clip: the odd harmonics at 35 and 45 kHz would fold to
    // 9.1 kHz and 900 Hz at 44.1 kHz without oversampling.
    const double rate = 44100.0, f0 = 5000.0;
    CDistortionCore core = Make(static_cast<float>(rate), 2, 0.3f, 1.f);
    std::vector<float> out;
    std::vector<float> naive;
    for (int i = 0; i < 20000; ++i) {
        const float x = 0.5f * static_cast<float>(std::sin(2.0 * kPi * f0 * i / rate));
        float l = x, r = x;
        core.ProcessFrame(l, r);
        // The first 4000 frames are dropped so that the start-up of the oversampling filters does
        // not colour the spectrum.
        if (i >= 4000) {
            out.push_back(l);
            // The same clip with the same drive and makeup, but computed at the base rate, serves
            // as the reference that does alias.
            naive.push_back(std::max(-1.f, std::min(1.f, x * core.GetDrive())) * core.GetMakeup());
        }
    }
    const double fundamental = Level(out, f0, rate);
    EXPECT_GT(fundamental, 0.1);
    // The 7th harmonic folds to 44100 - 35000 = 9100 Hz and the 9th to 45000 - 44100 = 900 Hz.
    for (double alias : {rate - 7 * f0, 9 * f0 - rate}) {
        const double naiveLevel = Level(naive, alias, rate) / Level(naive, f0, rate);
        const double level = Level(out, alias, rate) / fundamental;
        EXPECT_GT(naiveLevel, 0.01) << alias;  // the fold the oversampler has to prevent
        EXPECT_LT(level, 0.2 * naiveLevel) << alias;
        EXPECT_LT(20.0 * std::log10(level), -45.0) << alias << " Hz";
    }
}

TEST(CDistortionCore, EveryTypeStaysFiniteAndBounded)
{
    const float rates[] = {22050.f, 44100.f, 96000.f, 192000.f};
    for (float rate : rates) {
        for (int type = 0; type <= 4; ++type) {
            for (float amount : {0.f, 0.5f, 0.8f}) {
                CDistortionCore core = Make(rate, type, amount, 1.f);
                double energy = 0.0;
                for (int i = 0; i < 4096; ++i) {
                    // Scaling by 44100 / rate keeps the left tone near 70 Hz at each rate; the
                    // right tone is fixed per frame instead.
                    float l = 0.8f * std::sin(0.01f * static_cast<float>(i) * 44100.f / rate);
                    float r = 9.f * std::sin(0.013f * static_cast<float>(i));  // beyond the crusher's +-5
                    core.ProcessFrame(l, r);
                    ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << rate << " type " << type;
                    ASSERT_LT(std::fabs(l), 10.f) << rate << " type " << type;
                    ASSERT_LT(std::fabs(r), 20.f) << rate << " type " << type;
                    energy += static_cast<double>(l) * l;
                }
                // Finite and bounded would also hold for a dead output, so the left side must
                // carry some energy.
                EXPECT_GT(energy, 1.0) << rate << " type " << type << " amount " << amount;
            }
        }
    }
}

TEST(CDistortionCore, SwitchingFromTheCrusherRestartsFromSilence)
{
    CDistortionCore core = Make(44100.f, 4, 0.5f, 1.f);
    // preset to the crusher's resting level: silence in, silence out from the first frame
    for (int i = 0; i < 64; ++i) {
        float l = 0.f, r = 0.f;
        core.ProcessFrame(l, r);
        ASSERT_LT(std::fabs(l), 2e-3f) << i;
    }
    core.SetType(0);
    // Parameters are set again after the type change so that the shaper has its own drive and
    // makeup.
    core.SetParameters(0.5f, 1.f);
    for (int i = 0; i < 64; ++i) {
        float l = 0.f, r = 0.f;
        core.ProcessFrame(l, r);
        // Much tighter than the crusher's limit above: a resting level carried over from the
        // crusher would show up here.
        ASSERT_LT(std::fabs(l), 1e-6f) << i;
    }
    core.SetType(9);  // out of range: the crusher, the last type
    EXPECT_EQ(core.GetType(), 4);
}

}  // namespace
