/*
 * Feeds constants, impulses and sines through the oversampler and checks levels, lane separation
 * and the rejection of unwanted frequencies. Upsample turns one four-lane frame into a buffer of
 * faster samples, and Downsample folds such a buffer back into one frame. The way down has a DC
 * gain equal to the factor, so the level tests at ratio 4 multiply its result by 0.25. Both
 * directions keep memories between frames, so a signal has to pass through one instance in order,
 * and a new instance is made for each case.
 */
#include "pravex/fx/dsp/COversampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 48000.0;

// The stage count is the base-2 logarithm rounded up: ratio 3 needs the same two stages as 4,
// while GetRatio still reports the 3 that was asked for. Ratios of 1 and below use no stages.
TEST(COversampler, StageCountFollowsRatio)
{
    const struct {
        int ratio;
        int stages;
    } cases[] = {{1, 0}, {2, 1}, {3, 2}, {4, 2}, {8, 3}, {0, 0}, {-4, 0}};
    for (const auto& c : cases) {
        COversampler os;
        os.Setup(c.ratio);
        EXPECT_EQ(os.GetStages(), c.stages) << "ratio " << c.ratio;
        EXPECT_EQ(os.GetRatio(), c.ratio);
    }
}

TEST(COversampler, PresetStatePassesConstantWithoutTransient)
{
    for (int ratio : {2, 4, 8}) {
        for (float v : {0.f, 1.f, -0.37f}) {
            COversampler os;
            os.Setup(ratio);
            // Presetting the memories to the constant makes even frame 0 exact; starting from
            // zero, the filters would first have to climb to it.
            os.SetState(v);
            const int f = os.GetFactor();
            for (int frame = 0; frame < 16; ++frame) {
                // Sized for the largest ratio tried here; smaller ratios fill and compare the
                // first f entries.
                Float4 buf[8];
                os.Upsample(Float4::Splat(v), buf);
                for (int k = 0; k < f; ++k)
                    ASSERT_FLOAT_EQ(buf[k][0], v) << "ratio " << ratio << " frame " << frame;
                const Float4 out = os.Downsample(buf);
                // The sum of the faster samples is not averaged: ratio 4 with -0.37 gives -1.48.
                for (int lane = 0; lane < 4; ++lane)
                    ASSERT_FLOAT_EQ(out[lane], float(f) * v) << "ratio " << ratio << " frame " << frame;
            }
        }
    }
}

TEST(COversampler, ImpulseRoundTripHasDcGainOfTheRatio)
{
    COversampler os;
    os.Setup(4);
    // The sum of an impulse response is the gain at DC, so adding up the output frames measures it
    // without a settled signal.
    double sum = 0.0;
    for (int frame = 0; frame < 2000; ++frame) {
        Float4 buf[4];
        os.Upsample(Float4::Splat(frame == 0 ? 1.f : 0.f), buf);
        sum += os.Downsample(buf)[0];
    }
    EXPECT_NEAR(sum, 4.0, 1e-4);
}

TEST(COversampler, LanesAreIndependent)
{
    COversampler os;
    os.Setup(4);
    for (int frame = 0; frame < 500; ++frame) {
        Float4 x = Float4::Splat(0.f);
        // Lane 0 alone carries sound, so a nonzero value in lanes 1 to 3 must have crossed over.
        // The comparisons are exact because filtering zeros from zero memories gives zeros.
        x[0] = float(std::sin(0.3 * frame));
        Float4 buf[4];
        os.Upsample(x, buf);
        for (int k = 0; k < 4; ++k)
            for (int lane = 1; lane < 4; ++lane)
                ASSERT_EQ(buf[k][lane], 0.f);
        const Float4 out = os.Downsample(buf);
        for (int lane = 1; lane < 4; ++lane)
            ASSERT_EQ(out[lane], 0.f) << "frame " << frame;
    }
}

// RMS of the last part of a signal, after the filters have settled.
double SettledRms(const std::vector<double>& s)
{
    // Drops the first quarter, such as 6,000 of 24,000 frames, to keep the filters' start-up out
    // of the mean.
    const size_t start = s.size() / 4;
    double acc = 0.0;
    for (size_t i = start; i < s.size(); ++i)
        acc += s[i] * s[i];
    return std::sqrt(acc / double(s.size() - start));
}

// A sine in the audible band goes up by 4 and back down at unity level (after the 1/4 scale).
TEST(COversampler, RoundTripKeepsPassbandLevel)
{
    for (double hz : {100.0, 1000.0, 5000.0, 10000.0}) {
        COversampler os;
        os.Setup(4);
        std::vector<double> in, out;
        for (int n = 0; n < 24000; ++n) {
            const float x = float(std::sin(2.0 * kPi * hz * n / kRate));
            Float4 buf[4];
            os.Upsample(Float4::Splat(x), buf);
            in.push_back(x);
            out.push_back(0.25 * os.Downsample(buf)[0]);
        }
        // Comparing RMS values over the same span leaves the delay of the filters out of the
        // result.
        const double db = 20.0 * std::log10(SettledRms(out) / SettledRms(in));
        EXPECT_NEAR(db, 0.0, 0.5) << hz << " Hz";
    }
}

// Content produced at the oversampled rate above the original Nyquist (as a waveshaper's
// harmonics are) must be strongly attenuated before it folds back into the audible band.
TEST(COversampler, DownsampleRejectsContentAboveOriginalNyquist)
{
    const double fastRate = 4.0 * kRate;
    // At 48 kHz these tones would fold to 12,000 Hz, to DC and to 22,000 Hz, so whatever the
    // filter lets through lands inside the original band.
    const struct {
        double hz;
        double maxDb;
    } cases[] = {{36000.0, -40.0}, {48000.0, -50.0}, {70000.0, -50.0}};
    for (const auto& c : cases) {
        COversampler os;
        os.Setup(4);
        std::vector<double> out;
        // Runs on across frames at the faster rate; restarting it in each frame would break the
        // tone into pieces with other frequencies.
        int m = 0;
        for (int n = 0; n < 24000; ++n) {
            Float4 buf[4];
            for (int k = 0; k < 4; ++k, ++m)
                buf[k] = Float4::Splat(float(std::sin(2.0 * kPi * c.hz * m / fastRate)));
            out.push_back(0.25 * os.Downsample(buf)[0]);
        }
        // The tone is made directly at the faster rate, so the reference is the RMS of a unit
        // sine, the square root of 0.5.
        const double db = 20.0 * std::log10(SettledRms(out) / std::sqrt(0.5));
        EXPECT_LT(db, c.maxDb) << c.hz << " Hz";
    }
}

// Upsampling a 1 kHz tone must not leave strong images at multiples of the original rate.
TEST(COversampler, UpsampleKeepsImagesLow)
{
    const double hz = 1000.0;
    const double fastRate = 4.0 * kRate;
    COversampler os;
    os.Setup(4);
    std::vector<double> fast;
    for (int n = 0; n < 12000; ++n) {
        Float4 buf[4];
        os.Upsample(Float4::Splat(float(std::sin(2.0 * kPi * hz * n / kRate))), buf);
        for (int k = 0; k < 4; ++k)
            fast.push_back(buf[k][0]);
    }
    // Correlate with the first image (fs - f) on the settled part.
    auto level = [&](double f) {
        double re = 0.0, im = 0.0;
        // Leaves 36,000 samples, or 0.1875 s. The sums and differences of 1, 47 and 49 kHz
        // complete whole cycles in that time, so the strong tone does not leak into the image
        // readings.
        const size_t start = fast.size() / 4;
        for (size_t i = start; i < fast.size(); ++i) {
            re += fast[i] * std::cos(2.0 * kPi * f * double(i) / fastRate);
            im += fast[i] * std::sin(2.0 * kPi * f * double(i) / fastRate);
        }
        // Combining the cosine and sine parts makes the reading independent of phase, and the
        // factor 2 / count scales a unit sine to 1.
        return 2.0 * std::hypot(re, im) / double(fast.size() - start);
    };
    const double tone = level(hz);
    EXPECT_NEAR(tone, 1.0, 0.06);
    // The images of a 1 kHz tone lie on both sides of the original rate, at 47 and 49 kHz, and are
    // judged relative to the measured tone.
    EXPECT_LT(20.0 * std::log10(level(kRate - hz) / tone), -40.0);
    EXPECT_LT(20.0 * std::log10(level(kRate + hz) / tone), -40.0);
}

}  // namespace
