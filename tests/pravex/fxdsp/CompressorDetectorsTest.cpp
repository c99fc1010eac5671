/*
 * Drives the envelope follower and the peak and RMS compressor cores directly and compares them
 * with closed-form exponentials. The compressor tests first configure a core through its setters,
 * then feed it constant levels one stereo frame at a time. Each process call returns a linear
 * gain, while getEnvDB gives the smoothed level in dB over the threshold, so timing and gain law
 * can be checked separately. Settled gain in dB is (ratio - 1) times that envelope.
 */
#include "pravex/fx/dsp/CCompCore.h"
#include "pravex/fx/dsp/CCompRmsCore.h"
#include "pravex/fx/dsp/CEnvFollower.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The argument must be a positive magnitude: 0.1 gives -20, but 0 gives minus infinity and a
// negative value NaN. That is why the -0.2 case further down passes 0.2.
double Db(double linear) { return 20.0 * std::log10(linear); }

TEST(CEnvFollower, CoefficientFromTimeAndRate)
{
    const struct {
        double ms, rate;
    } cases[] = {{10.0, 44100.0}, {1.0, 48000.0}, {250.0, 96000.0}};
    for (const auto& c : cases) {
        CEnvFollower f(c.ms, c.rate);
        EXPECT_DOUBLE_EQ(f.getCoef(), std::exp(-1000.0 / (c.ms * c.rate)));
        f.setTc(2.0 * c.ms);
        EXPECT_DOUBLE_EQ(f.getCoef(), std::exp(-1000.0 / (2.0 * c.ms * c.rate)));
        // Doubling the time and halving the rate leaves their product unchanged, so the first
        // coefficient must return. For 10 ms at 44100 Hz that is exp(-1/441), about 0.9977.
        f.setSampleRate(0.5 * c.rate);
        EXPECT_DOUBLE_EQ(f.getCoef(), std::exp(-1000.0 / (c.ms * c.rate)));
        EXPECT_DOUBLE_EQ(f.getTc(), 2.0 * c.ms);
        EXPECT_DOUBLE_EQ(f.getSampleRate(), 0.5 * c.rate);
    }
}

// Non-positive times and rates stop a debug build; a release build falls back to 0.001 ms or
// 44.1 kHz and keeps a finite coefficient.
TEST(CEnvFollower, NonPositiveInputsAssertOrFallBack)
{
    CEnvFollower f(10.0, 48000.0);
    // With asserts on, the statement runs in a child process and f stays unchanged here. With
    // NDEBUG it runs in place, so only then can the fallback values be checked below.
    EXPECT_DEBUG_DEATH(f.setTc(0.0), "ms > 0.0");
    EXPECT_DEBUG_DEATH(f.setSampleRate(-1.0), "sampleRate > 0.0");
#ifdef NDEBUG
    EXPECT_DOUBLE_EQ(f.getTc(), CEnvFollower::kMinMs);
    EXPECT_DOUBLE_EQ(f.getSampleRate(), CEnvFollower::kDefaultRate);
    EXPECT_TRUE(std::isfinite(f.getCoef()));
#endif
}

TEST(CCompCore, ConstructionDefaults)
{
    CCompCore c;
    EXPECT_DOUBLE_EQ(c.getAttack(), 10.0);
    EXPECT_DOUBLE_EQ(c.getRelease(), 100.0);
    EXPECT_DOUBLE_EQ(c.getSampleRate(), 44100.0);
    EXPECT_DOUBLE_EQ(c.getThresh(), 0.0);
    EXPECT_DOUBLE_EQ(c.getRatio(), 1.0);
    CCompRmsCore r;
    EXPECT_DOUBLE_EQ(r.getWindow(), 3.0);
    r.setRatio(-2.0);
    EXPECT_DOUBLE_EQ(r.getRatio(), 0.0);
}

TEST(CCompCore, SilenceAndUnityRatioLeaveGainAtOne)
{
    CCompCore peak;
    CCompRmsCore rms;
    peak.setThresh(-60.0);
    rms.setThresh(-60.0);
    peak.setRatio(0.25);
    rms.setRatio(0.25);
    for (int n = 0; n < 1000; ++n) {
        ASSERT_EQ(peak.process(0.0, 0.0), 1.0);
        ASSERT_EQ(rms.process(0.0, 0.0), 1.0);
    }
    // The ratio stays at its default of 1. The level is about 39 dB over the threshold, so the
    // envelope does rise, but a slope of zero keeps the gain at 1.
    CCompCore unity;
    unity.setThresh(-40.0);
    for (int n = 0; n < 1000; ++n)
        ASSERT_DOUBLE_EQ(unity.process(0.9, -0.9), 1.0);
}

// A step from silence to a level L dB over the threshold brings the envelope to L(1 - 1/e) after
// the attack time; dropping back to silence brings it to L/e after the release time.
TEST(CCompCore, AttackAndReleaseTimingInFrames)
{
    const struct {
        double rate, attMs, relMs;
    } cases[] = {{48000.0, 10.0, 100.0}, {44100.0, 1.0, 50.0}, {96000.0, 30.0, 400.0}};
    const double threshDB = -40.0;
    const double level = 0.1;  // -20 dBFS, 20 dB over
    const double overDB = Db(level) - threshDB;
    for (const auto& c : cases) {
        CCompCore comp;
        comp.setSampleRate(c.rate);
        comp.setAttack(c.attMs);
        comp.setRelease(c.relMs);
        comp.setThresh(threshDB);
        comp.setRatio(0.5);
        // Rounding to whole frames costs a little accuracy: 1 ms at 44100 Hz is 44.1 frames, run
        // as 44, which shifts the envelope by about 0.017 dB and explains the 0.02 tolerance.
        const int attFrames = int(std::lround(c.attMs * c.rate / 1000.0));
        const int relFrames = int(std::lround(c.relMs * c.rate / 1000.0));
        double gain = 1.0;
        for (int n = 0; n < attFrames; ++n)
            gain = comp.process(level, -0.5 * level);
        EXPECT_NEAR(comp.getEnvDB(), overDB * (1.0 - std::exp(-1.0)), 0.02) << c.attMs << " ms";
        EXPECT_NEAR(Db(gain), -0.5 * comp.getEnvDB(), 1e-9);
        // Twenty more attack times bring the envelope to its full 20 dB. Without them the release
        // would start near 12.6 dB and miss the expected 20/e, about 7.36 dB.
        for (int n = 0; n < 20 * attFrames; ++n)
            comp.process(level, 0.0);
        EXPECT_NEAR(comp.getEnvDB(), overDB, 1e-3);
        for (int n = 0; n < relFrames; ++n)
            comp.process(0.0, 0.0);
        EXPECT_NEAR(comp.getEnvDB(), overDB * std::exp(-1.0), 0.02) << c.relMs << " ms";
    }
}

TEST(CCompCore, ZeroAttackIsInstant)
{
    CCompCore comp;
    comp.setAttack(0.0);
    EXPECT_DOUBLE_EQ(comp.getAttack(), 0.001);
    comp.setThresh(-20.0);
    comp.setRatio(0.0);
    const double gain = comp.process(0.0, 1.0);
    // The coefficient is exp(-1000 / (0.001 * 44100)), about 1.4e-10: the first frame gets there.
    const double expected = 20.0 * (1.0 - std::exp(-1000.0 / (0.001 * 44100.0)));
    EXPECT_NEAR(comp.getEnvDB(), expected, 1e-12);
    EXPECT_NEAR(Db(gain), -expected, 1e-9);  // ratio 0 holds the output at the threshold
}

TEST(CCompCore, SettledGainFollowsRatio)
{
    const struct {
        double ratio, overDB, gainDB;
    } cases[] = {{0.25, 20.0, -15.0}, {0.5, 10.0, -5.0}, {0.0, 12.0, -12.0}, {1.0, 30.0, 0.0}};
    for (const auto& c : cases) {
        CCompCore comp;
        comp.setSampleRate(48000.0);
        comp.setThresh(-30.0);
        comp.setRatio(c.ratio);
        // For 20 dB over the -30 dB threshold the level is -10 dBFS, about 0.316. Ratio 0.25 then
        // gives (0.25 - 1) * 20 = -15 dB.
        const double level = std::pow(10.0, (c.overDB - 30.0) / 20.0);
        double gain = 0.0;
        for (int n = 0; n < 48000; ++n)
            gain = comp.process(level, level * 0.5);
        EXPECT_NEAR(Db(gain), c.gainDB, 1e-3) << "ratio " << c.ratio;
    }
}

// Equal signals on both channels read 3 dB over one channel, as the squares are summed.
TEST(CCompRmsCore, RmsOfBothChannelsSettles)
{
    const struct {
        double left, right, expectedDb;
    } cases[] = {{0.1, 0.1, Db(0.1) + Db(std::sqrt(2.0))}, {0.1, 0.0, Db(0.1)}, {0.0, -0.2, Db(0.2)}};
    for (const auto& c : cases) {
        CCompRmsCore comp;
        comp.setSampleRate(48000.0);
        comp.setThresh(-60.0);
        comp.setRatio(0.5);
        double gain = 0.0;
        for (int n = 0; n < 48000; ++n)
            gain = comp.process(c.left, c.right);
        EXPECT_NEAR(comp.getEnvDB(), c.expectedDb + 60.0, 1e-3);
        EXPECT_NEAR(Db(gain), -0.5 * (c.expectedDb + 60.0), 1e-3);
    }
}

// The window delays the level: after the window time the mean of squares is at 1 - 1/e.
TEST(CCompRmsCore, WindowTimingInFrames)
{
    CCompRmsCore comp;
    comp.setSampleRate(48000.0);
    comp.setWindow(20.0);
    // The shortest attack leaves the window as the only noticeable lag. 960 frames are 20 ms at 48
    // kHz, so the envelope should read about 100 - 1.99 = 98.01 dB.
    comp.setAttack(0.0);
    comp.setThresh(-100.0);
    for (int n = 0; n < 960; ++n)
        comp.process(1.0, 0.0);
    EXPECT_NEAR(comp.getEnvDB(), 100.0 + 10.0 * std::log10(1.0 - std::exp(-1.0)), 0.01);
}

TEST(CCompRmsCore, InitRuntimeRestartsButSettersKeepState)
{
    CCompRmsCore comp;
    comp.setThresh(-40.0);
    comp.setRatio(0.5);
    for (int n = 0; n < 4410; ++n)
        comp.process(0.5, 0.5);
    const double env = comp.getEnvDB();
    EXPECT_GT(env, 30.0);
    comp.setAttack(50.0);
    comp.setRelease(5.0);
    comp.setThresh(-10.0);
    comp.setRatio(0.1);
    comp.setWindow(9.0);
    comp.setSampleRate(96000.0);
    // Changing any parameter mid-stream must not move the envelope; only initRuntime resets it, to
    // the tiny resting value 1e-25 rather than to zero.
    EXPECT_DOUBLE_EQ(comp.getEnvDB(), env);
    comp.initRuntime();
    EXPECT_DOUBLE_EQ(comp.getEnvDB(), 1e-25);
    EXPECT_EQ(comp.process(0.0, 0.0), 1.0);
}

}  // namespace
