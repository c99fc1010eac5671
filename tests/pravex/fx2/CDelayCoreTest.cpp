/*
 * Tests a stereo delay core: buffer sizes, echo timing, feedback decay, mix, width, ping-pong,
 * smearing and muting. Tests feed impulses or short bursts through Render, which makes one Process
 * call over the whole signal, then look for echoes at frames worked out from the delay time.
 * SetWideOpen removes the dry signal and opens the filters so that echoes can be compared with the
 * input almost directly. It also sets mix and feedback, so a test that wants another mix sets it
 * afterwards.
 */
#include "pravex/fx/dsp/CDelayCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

struct Out {
    std::vector<float> l, r;
};

// Renders frames of input (inL/inR, zero-padded) through the core.
Out Render(CDelayCore& core, const std::vector<float>& inL, const std::vector<float>& inR, int frames)
{
    std::vector<float> xl(static_cast<size_t>(frames), 0.f), xr(static_cast<size_t>(frames), 0.f);
    // The min cuts input longer than the render; an empty vector copies nothing and leaves that
    // side silent.
    std::copy(inL.begin(), inL.begin() + std::min<size_t>(inL.size(), xl.size()), xl.begin());
    std::copy(inR.begin(), inR.begin() + std::min<size_t>(inR.size(), xr.size()), xr.begin());
    Out o{std::vector<float>(xl.size()), std::vector<float>(xr.size())};
    core.Process(xl.data(), xr.data(), o.l.data(), o.r.data(), frames);
    return o;
}

// All wet, no feedback, filters wide open: the output is the delayed input.
void SetWideOpen(CDelayCore& core, float feedback)
{
    // The caller chooses the feedback; passing 0 leaves a single echo.
    core.SetDryWet(1.f);
    core.SetFeedback(feedback);
    // Hz = 440 x 2^(10v - 5): 1.1 gives 440 x 64 = 28160, which is above half the rate at 44.1
    // kHz, and -0.25 gives 440 x 2^-7.5 = 2.4.
    core.SetFilters(1.1f, -0.25f);  // 28160 Hz low-pass, 2.4 Hz high-pass
}

int PeakIndex(const std::vector<float>& v, size_t from, size_t to)
{
    // Searches from up to but not including to, by magnitude so that negative echoes count. Ties
    // go to the earliest frame, and an empty range returns from.
    size_t best = from;
    for (size_t i = from; i < to && i < v.size(); ++i)
        if (std::fabs(v[i]) > std::fabs(v[best])) best = i;
    return static_cast<int>(best);
}

TEST(CDelayCore, LineAndDiffuserSizesFollowTheRate)
{
    // The line is the smallest power of two that holds one second. Diffuser lengths scale from the
    // 44100 Hz row and are truncated: 197 x 48000 / 44100 = 214.4 gives 214, and 197 x 8000 /
    // 44100 = 35.7 gives 35.
    const struct {
        float rate;
        int line;
        int left0, left1, right0, right1;
    } cases[] = {
        {8000.f, 8192, 35, 67, 39, 63},
        {44100.f, 65536, 197, 374, 220, 351},
        {48000.f, 65536, 214, 407, 239, 382},
        {96000.f, 131072, 428, 814, 478, 764},
    };
    for (const auto& c : cases) {
        CDelayCore core(c.rate);
        EXPECT_EQ(core.GetLineSize(), c.line) << c.rate;
        EXPECT_EQ(core.GetDiffuserLength(0, 0), c.left0) << c.rate;
        EXPECT_EQ(core.GetDiffuserLength(0, 1), c.left1) << c.rate;
        EXPECT_EQ(core.GetDiffuserLength(1, 0), c.right0) << c.rate;
        EXPECT_EQ(core.GetDiffuserLength(1, 1), c.right1) << c.rate;
        // State straight after construction: a delay of 400 frames at each of these rates, and a
        // mix whose wet gain is 1 - dry = 1 - 0.70840955.
        EXPECT_EQ(core.GetDelayL(), 400);
        EXPECT_FLOAT_EQ(core.GetDry(), 0.70840955f);
        EXPECT_FLOAT_EQ(core.GetWet(), 0.29159045f);
    }
}

TEST(CDelayCore, EchoArrivesAfterTheDelayTimeInFrames)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float rate, seconds;
        int frames;  // expected tap distance
        int shorter;  // requested, as the module keeps it
    } cases[] = {
        {44100.f, 0.1f, 4410, 4410},
        {48000.f, 0.5f, 24000, 24000},
        {44100.f, 0.f, 10, 0},        // below 10 samples reads 10 back
        {44100.f, -1.f, 10, 0},
        {44100.f, nan, 10, 0},
        {44100.f, 3.f, 65535, 132300},  // beyond the line reads N - 1 back
        {22050.f, 1e12f, 32767, std::numeric_limits<int>::max()},
    };
    for (const auto& c : cases) {
        CDelayCore core(c.rate);
        SetWideOpen(core, 0.f);
        EXPECT_EQ(core.SetDelayTimes(c.seconds, c.seconds), c.shorter) << c.seconds;
        EXPECT_EQ(core.GetDelayL(), c.frames);
        EXPECT_EQ(core.GetDelayR(), c.frames);
        // Opposite signs on the two sides make a left-right swap visible as a wrong polarity.
        const Out o = Render(core, {1.f}, {-1.f}, c.frames + 100);
        EXPECT_EQ(PeakIndex(o.l, 0, o.l.size()), c.frames) << c.rate << " Hz, " << c.seconds << " s";
        EXPECT_EQ(PeakIndex(o.r, 0, o.r.size()), c.frames);
        EXPECT_GT(o.l[static_cast<size_t>(c.frames)], 0.9f);
        EXPECT_LT(o.r[static_cast<size_t>(c.frames)], -0.9f);
        // Exact zero is required because the mix is all wet. The loop leaves out the frame just
        // before the tap.
        for (int i = 0; i < c.frames - 1; ++i) ASSERT_EQ(o.l[static_cast<size_t>(i)], 0.f) << "early sound at " << i;
    }
}

TEST(CDelayCore, FeedbackRepeatsDecayByTheFeedbackFactor)
{
    const float feedbacks[] = {0.25f, 0.5f, 0.9f};
    for (float fb : feedbacks) {
        CDelayCore core(44100.f);
        SetWideOpen(core, fb);
        core.SetDelayTimes(0.01f, 0.01f);  // 441 frames
        const Out o = Render(core, {1.f}, {1.f}, 441 * 5 + 50);
        float prev = 0.f;
        for (int k = 1; k <= 4; ++k) {
            const int p = PeakIndex(o.l, static_cast<size_t>(441 * k - 5), static_cast<size_t>(441 * k + 20));
            EXPECT_NEAR(p, 441 * k, 2) << "repeat " << k;
            // the filter pair spreads each repeat over a few frames: compare energies
            float e = 0.f;
            // Sums 45 frames around the repeat; the square root of that energy is independent of
            // how the filters shape the pulse between neighbouring frames.
            for (int i = 441 * k - 5; i < 441 * k + 40; ++i) e += o.l[static_cast<size_t>(i)] * o.l[static_cast<size_t>(i)];
            const float amp = std::sqrt(e);
            // The first repeat has nothing to be compared with, and prev is still 0, so the ratio
            // starts at the second.
            if (k > 1) {
                EXPECT_NEAR(amp / prev, fb, 0.05f * fb) << "feedback " << fb << " repeat " << k;
            }
            prev = amp;
        }
    }
}

TEST(CDelayCore, EchoesFallToExactSilenceAndCountQuietFrames)
{
    const float rates[] = {22050.f, 44100.f, 96000.f, 192000.f};
    for (float rate : rates) {
        CDelayCore core(rate);
        SetWideOpen(core, 0.5f);
        // Overrides the all-wet mix that SetWideOpen has just set, so the order matters.
        core.SetDryWet(0.5f);
        core.SetSmearing(1.f);
        core.SetDelayTimes(0.02f, 0.03f);
        std::vector<float> burst(256);
        for (size_t i = 0; i < burst.size(); ++i) burst[i] = std::sin(0.3f * static_cast<float>(i));
        const int frames = static_cast<int>(rate * 3.f);
        const Out o = Render(core, burst, burst, frames);
        for (size_t i = 0; i < o.l.size(); ++i) ASSERT_TRUE(std::isfinite(o.l[i]) && std::isfinite(o.r[i])) << rate;
        // Halving alone does not reach zero: on the right, 3 s hold 100 passes of 30 ms, and
        // 2^-100 is still a nonzero float. The core has to drop tiny values for this to hold.
        EXPECT_EQ(o.l.back(), 0.f) << rate;
        EXPECT_EQ(o.r.back(), 0.f) << rate;
        EXPECT_GT(core.GetQuietFrames(), 0) << rate;
        core.ResetQuietFrames();
        EXPECT_EQ(core.GetQuietFrames(), 0);
    }
}

TEST(CDelayCore, MixGainsAtTheEnds)
{
    // Out-of-range mixes act like the nearest end: -3 like 0 and 7 like 1. At 0 the dry gain is
    // 0.99956906 rather than 1, and wet takes up the rest, 0.00043094.
    const struct {
        float x, dry, wet;
    } cases[] = {{0.f, 0.99956906f, 0.00043094f}, {1.f, 0.f, 1.f}, {-3.f, 0.99956906f, 0.00043094f}, {7.f, 0.f, 1.f}};
    for (const auto& c : cases) {
        CDelayCore core(44100.f);
        core.SetDryWet(c.x);
        EXPECT_FLOAT_EQ(core.GetDry(), c.dry) << c.x;
        EXPECT_NEAR(core.GetWet(), c.wet, 1e-7f) << c.x;
    }
}

TEST(CDelayCore, WidthSpreadsALeftOnlyEcho)
{
    // With only the left input fed, left is (1 + width) / 2 and right is (1 - width) / 2: width
    // 0.5 gives 0.75 and 0.25.
    const struct {
        float width;
        float left, right;  // echo level per side
    } cases[] = {{1.f, 1.f, 0.f}, {0.f, 0.5f, 0.5f}, {0.5f, 0.75f, 0.25f}};
    for (const auto& c : cases) {
        CDelayCore core(44100.f);
        SetWideOpen(core, 0.f);
        core.SetWidth(c.width);
        core.SetDelayTimes(0.01f, 0.01f);
        const Out o = Render(core, {1.f}, {}, 500);
        EXPECT_NEAR(o.l[441], c.left, 0.03f) << c.width;
        EXPECT_NEAR(o.r[441], c.right, 0.03f) << c.width;
    }
}

TEST(CDelayCore, PingPongAlternatesSides)
{
    CDelayCore core(44100.f);
    SetWideOpen(core, 0.5f);
    core.SetMode(1);
    core.SetSpread(1.f);
    core.SetDelayTimes(0.01f, 0.02f);  // 441 and 882 frames
    const Out o = Render(core, {1.f}, {}, 4000);
    // left line at 441, crossed into the right line (+882), back to the left (+441)
    const struct {
        int frame;
        bool left;
    } echoes[] = {{441, true}, {1323, false}, {1764, true}, {2646, false}};
    // Starts above the impulse height of 1, so the first echo passes the falling-level check.
    float prev = 2.f;
    for (const auto& e : echoes) {
        const std::vector<float>& on = e.left ? o.l : o.r;
        const std::vector<float>& off = e.left ? o.r : o.l;
        const float level = on[static_cast<size_t>(e.frame)];
        EXPECT_GT(level, 0.05f) << e.frame;
        EXPECT_LT(level, prev) << e.frame;
        // Each echo must be on one side only; the opposite channel is checked at the same frame.
        EXPECT_LT(std::fabs(off[static_cast<size_t>(e.frame)]), 1e-3f) << e.frame;
        prev = level;
    }
}

TEST(CDelayCore, SmearingSpreadsTheEchoAndZeroLeavesItClean)
{
    CDelayCore clean(44100.f), smeared(44100.f), off(44100.f);
    for (CDelayCore* c : {&clean, &smeared, &off}) {
        SetWideOpen(*c, 0.f);
        c->SetDelayTimes(0.01f, 0.01f);
    }
    smeared.SetSmearing(1.f);
    off.SetSmearing(1.f);
    // Turning smearing on and off again must leave no trace: this output is compared sample for
    // sample with a core that never had it on.
    off.SetSmearing(0.f);
    const Out a = Render(clean, {1.f}, {1.f}, 3000);
    const Out b = Render(smeared, {1.f}, {1.f}, 3000);
    const Out z = Render(off, {1.f}, {1.f}, 3000);
    EXPECT_EQ(a.l, z.l);
    EXPECT_GT(a.l[441], 0.9f);
    EXPECT_LT(std::fabs(b.l[441]), 0.5f);  // peak smeared away
    float late = 0.f;                      // diffuser energy after the direct tap
    // Starting at 600 skips the direct echo at 441 and the few frames over which the filters
    // spread it.
    for (size_t i = 600; i < b.l.size(); ++i) late += b.l[i] * b.l[i];
    EXPECT_GT(late, 1e-3f);
}

TEST(CDelayCore, MuteCutsRingingEchoes)
{
    CDelayCore core(44100.f);
    SetWideOpen(core, 0.9f);
    core.SetDryWet(0.5f);
    core.SetDelayTimes(0.01f, 0.01f);
    // After 1000 frames the echoes at 441 and 882 have sounded, and with feedback 0.9 more are
    // still in the lines.
    Render(core, {1.f}, {1.f}, 1000);
    core.Mute();
    const Out o = Render(core, {0.25f, 0.5f}, {}, 3000);
    // New input after Mute still passes through the dry path at full dry gain, so Mute clears
    // stored sound and does not silence the core. The first new echo is due at 441, which is why
    // the zero check stops there.
    EXPECT_FLOAT_EQ(o.l[0], 0.25f * core.GetDry());
    EXPECT_FLOAT_EQ(o.l[1], 0.5f * core.GetDry());
    for (size_t i = 2; i < 441; ++i) ASSERT_EQ(o.l[i], 0.f) << i;
    for (float v : o.r) ASSERT_LT(std::fabs(v), 1e-15f);  // only the denormal guard is left
}

}  // namespace
