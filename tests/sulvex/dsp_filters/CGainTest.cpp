/*
 * Tests a stereo gain stage that multiplies two channels in place while recording their extremes.
 * A new target is approached frame by frame, unless it is already close enough to apply directly,
 * and reset() jumps to it. The helper struct owns the samples and hands out the channel pointers.
 */
#include "sulvex/effect/dsp/CGain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Stereo {
    std::vector<float> l, r;
    explicit Stereo(size_t n, float vl = 0.f, float vr = 0.f) : l(n, vl), r(n, vr) {}
    float* ch[2];
    // Refills the pointers on each call, because assigning a new vector to l or r can move its
    // storage. Call it after such assignments; the returned array lives inside this object.
    float** channels()
    {
        ch[0] = l.data();
        ch[1] = r.data();
        return ch;
    }
};

} // namespace

TEST(CGain, NewStagePassesSamplesAndTracksThePositivePeaks)
{
    DSP::CGain gain;
    Stereo s(5);
    s.l = {0.1f, -0.9f, 0.5f, 0.2f, -0.1f};
    s.r = {-0.1f, -0.2f, -0.3f, -0.4f, -0.5f};
    const std::vector<float> refL = s.l, refR = s.r;
    gain.processReplaceMinMax(s.channels(), 5);
    EXPECT_EQ(s.l, refL);
    EXPECT_EQ(s.r, refR);
    float maxL, maxR, minL, minR;
    gain.getMax(maxL, maxR);
    gain.getMin(minL, minR);
    EXPECT_EQ(maxL, 0.5f);
    EXPECT_EQ(maxR, 0.f);  // all negative: the maximum stays at 0
    EXPECT_EQ(minL, -0.9f);
    EXPECT_EQ(minR, -0.5f);

    // The extremes accumulate across blocks until cleared.
    Stereo t(2);
    t.l = {0.3f, 0.f};
    t.r = {0.7f, 0.f};
    gain.processReplaceMinMax(t.channels(), 2);
    gain.getMax(maxL, maxR);
    EXPECT_EQ(maxL, 0.5f);
    EXPECT_EQ(maxR, 0.7f);
    gain.resetMinMax();
    gain.getMax(maxL, maxR);
    EXPECT_EQ(maxL, 0.f);
    EXPECT_EQ(maxR, 0.f);
}

TEST(CGain, GlidesTowardANewTargetFrameByFrame)
{
    DSP::CGain gain;
    gain.setGainCoeff(2.f);
    Stereo s(1000, 1.f, -1.f);
    gain.processReplaceMinMax(s.channels(), 1000);
    // The gain moves before the first frame is multiplied: 1 + (2 - 1) * 0.005 = 1.005.
    EXPECT_FLOAT_EQ(s.l[0], 1.005f);
    EXPECT_FLOAT_EQ(s.r[0], -1.005f);
    // An exponential glide with a time constant of 200 frames.
    double expected = 1.0;
    for (int i = 0; i < 1000; ++i)
        expected += (2.0 - expected) * 0.005;
    // About 0.995^1000 = 0.0067 of the step is left, so the last sample is near 1.9933.
    EXPECT_NEAR(s.l[999], expected, 1e-4);
    for (int i = 1; i < 1000; ++i)
        ASSERT_GT(s.l[i], s.l[i - 1]);

    // reset() ends the glide: the next block is multiplied by exactly 2.
    gain.reset();
    Stereo t(16, 0.25f, 0.5f);
    gain.processReplaceMinMax(t.channels(), 16);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(t.l[i], 0.5f);
        EXPECT_EQ(t.r[i], 1.f);
    }
}

TEST(CGain, ZeroTargetEndsInExactSilence)
{
    DSP::CGain gain;
    gain.setGainCoeff(0.f);
    // 10240 frames shrink the gain to about 5e-23, which a float can still hold. Exact zeros below
    // therefore need the stage to switch to the target itself.
    for (int block = 0; block < 20; ++block) {
        Stereo s(512, 0.8f, -0.8f);
        gain.processReplaceMinMax(s.channels(), 512);
    }
    Stereo s(64, 0.8f, -0.8f);
    gain.processReplaceMinMax(s.channels(), 64);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(s.l[i], 0.f);
        EXPECT_EQ(s.r[i], 0.f);
    }
}

TEST(CGain, TargetWithinTheSettleWindowAppliesAtOnce)
{
    DSP::CGain gain;
    // The target is 0.00005 away; a glide would have covered just 0.5 % of that in the first
    // frame.
    gain.setGainCoeff(1.00005f);
    Stereo s(4, 1.f, 1.f);
    gain.processReplaceMinMax(s.channels(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s.l[i], 1.00005f);
    EXPECT_EQ(gain.currentGain(), 1.f);  // the settled path does not move the current gain
}
