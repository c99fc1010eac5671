#include "sarn/fx/CDelay.h"
#include "sarn/fx/CDelayLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A line with a constant delay: no LFO, no feedback, unfiltered, wet 1, settled after warm-up.
CDelayLine settledLine(long n, double d, double phase = 0.0, double depth = 0.0)
{
    CDelayLine line(n, phase);
    line.setDepth(depth);
    line.setRate(0.0);
    line.setCutoff(1.0f);
    line.setFdbk(0.0);
    line.setDelay(d);
    float z = 0.0f;
    line.process(&z, 1); // idle: resets and takes the delay at once
    line.setWet(1.0);
    std::vector<float> warm(6000, 0.0f);
    line.process(warm.data(), static_cast<long>(warm.size()));
    return line;
}

struct Echo {
    double delay; // centroid of the echo in samples after the impulse
    double sum;   // its total gain
};

Echo echoOf(CDelayLine& line, int frames = 3000)
{
    std::vector<float> b(frames, 0.0f);
    b[0] = 1.0f;
    line.process(b.data(), frames);
    EXPECT_FLOAT_EQ(b[0], 1.0f) << "dry passes at unity";
    double s = 0, m = 0;
    for (int k = 1; k < frames; ++k) {
        s += b[k];
        m += b[k] * k;
    }
    return {s != 0 ? m / s : 0.0, s};
}

} // namespace

TEST(CDelayLine, ImpulseDelayInSamples)
{
    // The period is 2 + 0.99 (n - 2) d samples; the echo leaves one sample after the period, as
    // the line reads the previous period before it stores the current sample.
    struct Case {
        long n;
        double d;
        double delay;
    };
    const Case cases[] = {
        {102, 1.0, 102.0},  {202, 0.5, 102.0},  {1000, 0.3, 299.406},
        {2205, 0.0496, 111.176}, {2205, 1.0, 2183.97},
        {5, 0.0, 6.0},      // the advance is capped at 0.2: at least five samples per period
        {102, 7.0, 102.0},  // delay parameter clamped to 1
    };
    for (const Case& c : cases) {
        CDelayLine line = settledLine(c.n, c.d);
        const Echo e = echoOf(line);
        EXPECT_NEAR(e.delay, c.delay, 0.01) << "n " << c.n << " d " << c.d;
        EXPECT_NEAR(e.sum, 1.0, 1e-4) << "n " << c.n << " d " << c.d;
    }
}

TEST(CDelayLine, SizeHasAFloorOfFive)
{
    EXPECT_EQ(CDelayLine(3, 0.0).size(), 5);
    EXPECT_EQ(CDelayLine(2205, 0.0).size(), 2205);
}

TEST(CDelayLine, LfoShortensTheDelayByOnePlusDepth)
{
    // With the LFO frozen (rate 0) at a start phase, the smoothstep of the triangle scales the
    // speed: phase 0 keeps the set delay, phase 0.5 halves it at depth 1.
    struct Case {
        double phase, depth, delay;
    };
    const Case cases[] = {
        {0.0, 1.0, 399.0},            // period 398
        {0.5, 1.0, 200.0},            // 398 / 2
        {0.25, 1.0, 398.0 / 1.5 + 1}, // smoothstep(0.5) = 0.5
        {0.5, 0.5, 398.0 / 1.5 + 1},
    };
    for (const Case& c : cases) {
        CDelayLine line = settledLine(402, 1.0, c.phase, c.depth);
        const Echo e = echoOf(line);
        EXPECT_NEAR(e.delay, c.delay, 0.05) << "phase " << c.phase << " depth " << c.depth;
    }
}

TEST(CDelayLine, CutoffLowPassesTheEcho)
{
    CDelayLine line = settledLine(102, 1.0);
    line.setCutoff(0.2f);
    const Echo e = echoOf(line);
    EXPECT_NEAR(e.sum, 1.0, 1e-3);       // unity at DC
    EXPECT_GT(e.delay, 102.0 + 3.0);     // smeared later by the one-pole
    line.setCutoff(0.0f);                // clamped to 0.05, still passes DC
    EXPECT_NEAR(echoOf(line, 6000).sum, 1.0, 2e-2);
}

TEST(CDelayLine, IdleLineLeavesBufferUntouchedAndFadingLineKeepsWorking)
{
    CDelayLine idle(500, 0.0);
    std::vector<float> in(256), out;
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = std::sin(0.1f * i);
    out = in;
    idle.process(out.data(), static_cast<long>(out.size()));
    EXPECT_EQ(0, std::memcmp(in.data(), out.data(), in.size() * sizeof(float)));

    CDelayLine fading = settledLine(102, 1.0);
    fading.setWet(0.0);
    std::vector<float> b(256, 0.0f);
    b[0] = 1.0f;
    fading.process(b.data(), 256); // smoothed wet still far above the threshold
    double echo = 0;
    for (int k = 1; k < 256; ++k)
        echo += b[k];
    EXPECT_GT(echo, 0.1);
}

TEST(CDelayLine, SettersFlushDenormals)
{
    CDelayLine line(100, 0.0);
    line.setWet(1e-40);
    line.setFdbk(-1e-42);
    EXPECT_EQ(line.wet(), 0.0f);
    EXPECT_EQ(line.fdbk(), 0.0f);
    line.setWet(-0.25);
    EXPECT_EQ(line.wet(), -0.25f);
}

TEST(CDelay, DefaultsAfterConstruction)
{
    CDelay chorus;
    for (const CDelayLine* line : {chorus.lineL(), chorus.lineR()}) {
        EXPECT_EQ(line->size(), 2205);
        EXPECT_FLOAT_EQ(line->wet(), -1.0f);
        EXPECT_FLOAT_EQ(line->fdbk(), -0.2375f);
    }
}

TEST(CDelay, WetFollowsInvertAndEnable)
{
    CDelay chorus;
    chorus.setChorusWet(0.5f);
    EXPECT_FLOAT_EQ(chorus.lineL()->wet(), -0.25f);
    chorus.setChorusInvWet(0.0f);
    EXPECT_FLOAT_EQ(chorus.lineR()->wet(), 0.25f);
    chorus.setChorusEnable(0.0f);
    EXPECT_EQ(chorus.lineL()->wet(), 0.0f);
    chorus.setChorusEnable(1.0f);
    EXPECT_FLOAT_EQ(chorus.lineL()->wet(), 0.25f);
    chorus.setChorusFdbk(1.0f);
    EXPECT_FLOAT_EQ(chorus.lineL()->fdbk(), -0.95f);
    chorus.setChorusInvFdbk(0.0f);
    EXPECT_FLOAT_EQ(chorus.lineR()->fdbk(), 0.95f);
}

TEST(CDelay, SampleRateRebuildsOnlyOnChange)
{
    CDelay chorus;
    const CDelayLine* before = chorus.lineL();
    chorus.setChorusWet(0.3f);
    chorus.setSampleRate(44100.0);
    EXPECT_EQ(chorus.lineL(), before);
    EXPECT_FLOAT_EQ(chorus.lineL()->wet(), -0.09f);
    chorus.setSampleRate(96000.0);
    EXPECT_EQ(chorus.lineL()->size(), 4800);
    EXPECT_FLOAT_EQ(chorus.lineL()->wet(), -1.0f); // defaults replace the owner's settings
}

TEST(CDelay, ChorusOutputStaysFiniteAndBoundedAtEveryRate)
{
    for (double fs : {44100.0, 48000.0, 96000.0, 192000.0}) {
        CDelay chorus;
        chorus.setSampleRate(fs);
        chorus.setChorusRate(3.0f);
        chorus.setChorusTime(0.6f);
        chorus.setChorusFdbk(1.0f); // strongest feedback, 0.95
        std::vector<float> l(512), r(512);
        float peak = 0;
        uint32_t seed = 1;
        for (int block = 0; block < static_cast<int>(fs / 512); ++block) {
            for (int i = 0; i < 512; ++i) {
                seed = seed * 1103515245u + 12345u;
                l[i] = r[i] = 0.5f * (static_cast<float>((seed >> 9) & 0xFFFF) / 32768.0f - 1.0f);
            }
            chorus.process(l.data(), r.data(), 512);
            for (int i = 0; i < 512; ++i) {
                ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i])) << fs;
                peak = std::max({peak, std::fabs(l[i]), std::fabs(r[i])});
            }
        }
        EXPECT_LT(peak, 20.0f) << fs;
        EXPECT_GT(peak, 0.5f) << fs;
    }
}
