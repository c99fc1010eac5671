/*
 * Exercises a stereo chorus core through its control buffers and checks line sizes, mix gains, tap
 * movement, decay and LFO phases. Knobs holds constant controls, Render pushes a signal through
 * the core block by block in single or dual mode, and EchoDelays turns the rendered echoes of an
 * impulse train into delay readings. Setup must come first because it takes the sample rate;
 * Render sets the LFO rate itself, while tests that depend on the LFO phase call StartLfos before
 * rendering.
 */
#include "pravex/fx/dsp/CChorusCore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kBlock = 128;

// Constant control buffers for one block.
struct Knobs {
    std::vector<float> delay, amp, freq, feedback, stereo, dryWet;
    Knobs(float d, float a, float f, float fb, float st, float dw)
        : delay(kBlock, d), amp(kBlock, a), freq(kBlock, f), feedback(kBlock, fb), stereo(kBlock, st), dryWet(kBlock, dw)
    {
    }
    // The result is built from pointers into this object's vectors, so the Knobs must outlive it.
    CChorusCore::Controls Controls() const
    {
        return {delay.data(), amp.data(), freq.data(), feedback.data(), stereo.data(), dryWet.data(), false};
    }
};

struct Out {
    std::vector<float> l, r;
};

// Renders the input through the core in blocks of kBlock, as the module does.
Out Render(CChorusCore& core, const Knobs& k, const std::vector<float>& inL, const std::vector<float>& inR, bool dual)
{
    // One value is enough here because the freq buffer is constant over the block.
    core.SetRate(k.freq[0]);
    Out o{std::vector<float>(inL.size()), std::vector<float>(inL.size())};
    const CChorusCore::Controls c = k.Controls();
    for (size_t pos = 0; pos < inL.size(); pos += kBlock) {
        // The last block may be short: 88200 frames make 689 full blocks and one of 8. n must not
        // exceed kBlock, the length of the control buffers, which are reused from their start for
        // each block.
        const int n = static_cast<int>(std::min<size_t>(kBlock, inL.size() - pos));
        if (dual)
            core.ProcessDual(inL.data() + pos, inR.data() + pos, o.l.data() + pos, o.r.data() + pos, c, 0, n);
        else
            core.ProcessSingle(inL.data() + pos, inR.data() + pos, o.l.data() + pos, o.r.data() + pos, c, 0, n);
    }
    return o;
}

// Rate voltage for an LFO frequency in Hz.
float RateFor(double hz) { return static_cast<float>((std::log2(hz / 440.0) + 5.0) / 10.0); }

TEST(CChorusCore, LineSizeCoversTheLongestTap)
{
    // The sizes are the smallest powers of two above the longest tap, which comes to 0.199 x rate.
    // At 44100 Hz that is 8776 frames, too long for 8192, so the line has 16384.
    const struct {
        float rate;
        int size;
    } cases[] = {{1000.f, 256}, {22050.f, 8192}, {44100.f, 16384}, {48000.f, 16384}, {96000.f, 32768}, {192000.f, 65536}};
    for (const auto& c : cases) {
        CChorusCore core;
        core.Setup(c.rate);
        EXPECT_EQ(core.GetLineSize(), c.size) << c.rate;
        // longest tap with the knob ranges: 1.5 x 4 units + a depth just under 4 units
        EXPECT_LT(1.5f * 4.f * 2.f * c.rate / 100.f + 3.95f * 2.f * c.rate / 100.f, static_cast<float>(c.size)) << c.rate;
    }
}

TEST(CChorusCore, MixGainsFollowTheEqualPowerCurve)
{
    // Direct is wet x (1 + stereo) / 2 and cross is wet x (1 - stereo) / 2, so stereo 0.5 gives
    // 0.75 and 0.25. Dual mode raises the wet gain by 1.5: 1.5 x 0.70840955 = 1.0626143. With the
    // feedback knob at 2, direct and cross shrink further, by 1 - 0.8 x 0.98 = 0.216 in single
    // mode and by about 0.5 in dual; dry and wet do not change.
    const struct {
        bool dual;
        float dryWet, stereo, feedback;
        float dry, wet, direct, cross;
    } cases[] = {
        {false, 0.f, 1.f, 0.f, 0.99956906f, 0.f, 0.f, 0.f},
        {false, 0.5f, 1.f, 0.f, 0.70840955f, 0.70840955f, 0.70840955f, 0.f},
        {false, 0.5f, 0.f, 0.f, 0.70840955f, 0.70840955f, 0.35420477f, 0.35420477f},
        {false, 1.f, 0.f, 2.f, 0.f, 0.99956906f, 0.5f * 0.99956906f * (1.f - 0.8f * 0.98f), 0.5f * 0.99956906f * (1.f - 0.8f * 0.98f)},
        {true, 0.5f, 1.f, 0.f, 0.70840955f, 1.0626143f, 1.0626143f, 0.f},
        {true, 1.f, 0.5f, 2.f, 0.f, 1.4993536f, 0.75f * 1.4993536f * (1.f - 0.5f * 0.99999f) * 0.5f * 2.f,
         0.25f * 1.4993536f * (1.f - 0.5f * 0.99999f) * 0.5f * 2.f},
    };
    for (const auto& c : cases) {
        CChorusCore core;
        core.Setup(44100.f);
        const Knobs k(1.f, 0.f, -0.5f, c.feedback, c.stereo, c.dryWet);
        // The gains are read after a short silent render, since the core sees the control values
        // only while processing.
        Render(core, k, std::vector<float>(16, 0.f), std::vector<float>(16, 0.f), c.dual);
        EXPECT_NEAR(core.GetDryGain(), c.dry, 1e-6f) << c.dryWet;
        EXPECT_NEAR(core.GetWetGain(), c.wet, 1e-6f) << c.dryWet;
        EXPECT_NEAR(core.GetDirectGain(), c.direct, 1e-6f) << c.dryWet << " " << c.stereo;
        EXPECT_NEAR(core.GetCrossGain(), c.cross, 1e-6f) << c.dryWet << " " << c.stereo;
    }
}

// Echo delays (frames) of impulses sent every `spacing` frames, all wet, no feedback.
std::vector<int> EchoDelays(float rate, float delay, float amp, float lfoHz, int spacing, double seconds)
{
    CChorusCore core;
    core.Setup(rate);
    core.StartLfos(0.f);
    // RateFor inverts Hz = 440 x 2^(10v - 5): 440 Hz gives 0.5, 27.5 Hz gives 0.1 and 1 Hz gives
    // -0.378.
    const Knobs k(delay, amp, RateFor(lfoHz), 0.f, 1.f, 1.f);
    const size_t frames = static_cast<size_t>(seconds * rate);
    std::vector<float> in(frames, 0.f);
    for (size_t i = 0; i < frames; i += static_cast<size_t>(spacing)) in[i] = 1.f;
    const Out o = Render(core, k, in, in, false);
    std::vector<int> delays;
    // A window that would reach the end of the render is skipped, so a cut-off echo cannot yield a
    // false reading.
    for (size_t i = 0; i + static_cast<size_t>(spacing) < frames; i += static_cast<size_t>(spacing)) {
        // The loudest positive sample in the window counts as the echo. This works only while the
        // delay stays below spacing; otherwise an echo would be credited to the next impulse.
        size_t best = i;
        for (size_t j = i; j < i + static_cast<size_t>(spacing); ++j)
            if (o.l[j] > o.l[best]) best = j;
        delays.push_back(static_cast<int>(best - i));
    }
    return delays;
}

TEST(CChorusCore, AmpZeroHoldsTheTapAtTheCentreDelay)
{
    // One delay unit is 10 ms, so delay 2 at 96000 Hz is 1920 frames. Amp 0 makes the sweep depth
    // zero, whatever the LFO does.
    const struct {
        float rate, delay;
        int frames;
    } cases[] = {{44100.f, 1.f, 441}, {44100.f, 0.1f, 44}, {96000.f, 2.f, 1920}, {22050.f, 4.f, 882}};
    for (const auto& c : cases) {
        const std::vector<int> d = EchoDelays(c.rate, c.delay, 0.f, 1.f, 4096, 0.5);
        // An empty list would let the loop below pass without checking anything.
        ASSERT_FALSE(d.empty());
        for (int v : d) EXPECT_NEAR(v, c.frames, 1) << c.rate << " Hz, delay " << c.delay;
    }
}

TEST(CChorusCore, DepthSweepsTheTapAroundTheCentre)
{
    // depth = Amp^4 x (1 - 3 F), capped at Delay - 0.05, in units of 10 ms
    const struct {
        // Worked depths: Amp 0.5 at 1 Hz gives 0.0625 x 2.134 = 0.133 units, or 59 frames around
        // 441. Amp 1 with delay 0.3 would give 2.134 but is capped at 0.25, so the tap runs from
        // about 22 to 243 frames.
        float amp, delay;
        double lfoHz;
    } cases[] = {{0.5f, 1.f, 1.0}, {0.7f, 1.f, 2.0}, {1.f, 0.3f, 1.0}};
    for (const auto& c : cases) {
        const double k = 1.0 - 3.0 * RateFor(c.lfoHz);
        const double depth = std::min(static_cast<double>(c.delay) - 0.05, std::pow(c.amp, 4.0) * k);
        const double centre = c.delay * 441.0;
        // Two seconds at a spacing of 1024 give about 43 readings per cycle at 1 Hz, close enough
        // together to catch the sweep near both ends.
        const std::vector<int> d = EchoDelays(44100.f, c.delay, c.amp, static_cast<float>(c.lfoHz), 1024, 2.0);
        const auto [lo, hi] = std::minmax_element(d.begin(), d.end());
        EXPECT_NEAR(*lo, centre - depth * 441.0, 2.5) << c.amp << " " << c.delay;
        EXPECT_NEAR(*hi, centre + depth * 441.0, 2.5) << c.amp << " " << c.delay;
    }
}

TEST(CChorusCore, TailRingsOutToSilenceAtEveryRate)
{
    const float rates[] = {22050.f, 44100.f, 96000.f, 192000.f};
    for (float rate : rates) {
        for (bool dual : {false, true}) {
            CChorusCore core;
            core.Setup(rate);
            core.StartLfos(0.3f);
            const Knobs k(0.5f, 0.6f, RateFor(3.0), 0.9f, 0.5f, 0.5f);
            std::vector<float> in(static_cast<size_t>(rate * 4.f), 0.f);
            for (size_t i = 0; i < 2048; ++i) in[i] = std::sin(0.05f * static_cast<float>(i));
            const Out o = Render(core, k, in, in, dual);
            for (size_t i = 0; i < o.l.size(); ++i)
                ASSERT_TRUE(std::isfinite(o.l[i]) && std::isfinite(o.r[i])) << rate << " dual " << dual;
            float peak = 0.f;
            // Proves that the burst left a tail; without this a core that outputs nothing would
            // pass the silence checks below.
            for (size_t i = 2048; i < 2048 + 4096; ++i) peak = std::max(peak, std::fabs(o.l[i]));
            EXPECT_GT(peak, 0.05f) << "no tail at " << rate;
            EXPECT_LT(std::fabs(o.l.back()), 4.66e-10f) << rate << " dual " << dual;
            EXPECT_LT(std::fabs(o.r.back()), 4.66e-10f) << rate << " dual " << dual;
        }
    }
}

TEST(CChorusCore, ClearSilencesTheLines)
{
    CChorusCore core;
    core.Setup(44100.f);
    // All wet with high feedback: what is heard comes from the delay lines, and they would keep
    // ringing if Clear left anything in them.
    const Knobs k(1.f, 0.3f, -0.5f, 0.9f, 1.f, 1.f);
    std::vector<float> burst(1024, 0.5f);
    Render(core, k, burst, burst, false);
    core.Clear();
    const Out o = Render(core, k, std::vector<float>(4096, 0.f), std::vector<float>(4096, 0.f), false);
    for (float v : o.l) ASSERT_LT(std::fabs(v), 1e-15f);
}

TEST(CChorusCore, LfoStartAnglesAndRate)
{
    CChorusCore core;
    core.Setup(44100.f);
    core.StartLfos(0.75f);  // 270 degrees
    // The phase is a 32-bit fraction of a cycle, so 0.75 x 2^32 = 0xC0000000. The other three LFOs
    // start 90, 135 and 45 degrees later, and overflow does the wrapping.
    EXPECT_EQ(core.GetLfo(0).GetPhase(), 0xC0000000u);
    EXPECT_EQ(core.GetLfo(1).GetPhase(), 0x00000000u);  // 360 wraps to 0
    EXPECT_EQ(core.GetLfo(2).GetPhase(), 0x20000000u);  // 405 - 360 = 45
    EXPECT_EQ(core.GetLfo(3).GetPhase(), 0xE0000000u);  // 315
    core.SetRate(-1.f);
    // The depth factor is 1 - 3F: F = -1 gives 4 and F = 0.1 gives 0.7.
    EXPECT_FLOAT_EQ(core.GetDepthFactor(), 4.f);
    core.SetRate(0.1f);
    EXPECT_FLOAT_EQ(core.GetDepthFactor(), 0.7f);
    // 27.5 Hz advances 27.5 / 44100 of a cycle per frame, eight frames per tick
    const double perTick = static_cast<double>(core.GetLfo(0).GetIncrement()) / 4294967296.0;
    EXPECT_NEAR(perTick, 8.0 * 27.5 / 44100.0, 1e-6);
    EXPECT_EQ(core.GetLfo(3).GetIncrement(), core.GetLfo(0).GetIncrement());
}

}  // namespace
