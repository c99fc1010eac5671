/*
 * Runs short sample sequences through the mono and stereo delays and compares the output with
 * values worked out by hand. A long argument sets the delay in samples and a float sets it in
 * milliseconds, so the literal's type picks the overload. A delay keeps its ring and positions
 * between calls, which is why several tests feed one object in stages and expect the second batch
 * to begin with samples from the first.
 */
#include <gtest/gtest.h>

#include <vector>

#include "sulvex/effect/dsp/CMonoDelay.h"

using DSP::DELAY::CSimpleMonoDelay;
using DSP::DELAY::CSimpleStereoDelay;

namespace {
// The vector comes in by value, so the caller's samples survive; the delay is a reference and
// carries its state into the next call.
std::vector<float> run(CSimpleMonoDelay& d, std::vector<float> in) {
    for (float& x : in) x = d.processReplace(x);
    return in;
}
}  // namespace

TEST(MonoDelay, DelayedImpulseAndRamp) {
    CSimpleMonoDelay d;
    d.setDelay(3L);
    EXPECT_EQ(run(d, {1, 2, 3, 4, 5}), (std::vector<float>{0, 0, 0, 1, 2}));

    CSimpleMonoDelay impulse;
    impulse.setDelay(5L);
    // Twelve samples outrun the ring of 10 that a delay of 5 gets, so the positions wrap during
    // the run and the impulse must still appear just once.
    std::vector<float> in(12, 0.f);
    in[0] = 1.f;
    const std::vector<float> out = run(impulse, in);
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], i == 5 ? 1.f : 0.f) << i;
}

TEST(MonoDelay, ShorterDelayReusesBufferAndRestartsPositions) {
    CSimpleMonoDelay d;
    d.setDelay(3L);
    run(d, {1, 2, 3, 4, 5, 6});  // ring of 6 now holds 1..6
    d.setDelay(2L);
    EXPECT_EQ(d.capacity(), 3);
    // Write starts at the buffer start, read at start + 2: the old third sample comes out first.
    EXPECT_EQ(run(d, {10, 20, 30, 40}), (std::vector<float>{3, 4, 10, 20}));
}

TEST(MonoDelay, LengthsInSamples) {
    // Mono truncates and adds one sample, stereo only truncates: 1 ms at 44.1 kHz is 44.1 samples,
    // giving 45 and 44. A negative time counts as 0, which leaves mono at 1.
    const struct {
        float rate;
        float ms;
        long mono;
        long stereo;
    } cases[] = {
        {44100.f, 1.f, 45, 44}, {48000.f, 1.f, 49, 48}, {44100.f, 2.f, 89, 88},
        {48000.f, 2.f, 97, 96}, {44100.f, 10.f, 442, 441}, {44100.f, -4.f, 1, 0},
    };
    for (const auto& c : cases) {
        CSimpleMonoDelay mono;
        mono.setSampleRate(c.rate);
        mono.setDelay(c.ms);
        EXPECT_EQ(mono.getDelayTimeSamples(), c.mono) << c.rate << " Hz, " << c.ms << " ms";
        CSimpleStereoDelay stereo;
        stereo.setSampleRate(c.rate);
        stereo.setDelay(c.ms);
        EXPECT_EQ(stereo.getDelayTimeSamples(), c.stereo) << c.rate << " Hz, " << c.ms << " ms";
        EXPECT_EQ(stereo.right().getDelayTimeSamples(), c.stereo);
    }
}

TEST(MonoDelay, RateChangeKeepsTimeAndMsReadback) {
    CSimpleMonoDelay d;
    d.setDelay(100L);
    d.setSampleRate(88200.f);
    EXPECT_EQ(d.getDelayTimeSamples(), 200);

    CSimpleMonoDelay t;
    t.setDelay(441L);
    EXPECT_EQ(t.getDelaytimeMS(), 10);
}

TEST(MonoDelay, BypassKeepsLineFilled) {
    CSimpleMonoDelay bypassed, reference;
    bypassed.setDelay(4L);
    reference.setDelay(4L);
    std::vector<float> first = {1, 2, 3, 4, 5, 6};
    std::vector<float> copy = first;
    bypassed.processBypass(first.data(), static_cast<long>(first.size()));
    EXPECT_EQ(first, copy);  // the buffer is left alone
    run(reference, copy);
    // After six inputs and a delay of 4, both lines continue with 3, 4, 5, 6, 7; a bypass that
    // skipped writing would give zeros here.
    EXPECT_EQ(run(bypassed, {7, 8, 9, 10, 11}), run(reference, {7, 8, 9, 10, 11}));
}

TEST(MonoDelay, LinesWithoutRingStayInside) {
    CSimpleMonoDelay none;  // never had a delay: passes its input
    EXPECT_EQ(run(none, {1, 2, 3}), (std::vector<float>{1, 2, 3}));
    none.setDelay(-7L);
    EXPECT_EQ(none.getDelayTimeSamples(), 0);
    EXPECT_EQ(run(none, {4, 5}), (std::vector<float>{4, 5}));

    CSimpleMonoDelay zero;  // a buffer with a ring of length 0 passes the input too
    zero.setDelay(8L);
    zero.setDelay(0L);
    EXPECT_EQ(run(zero, {1, 2, 3, 4}), (std::vector<float>{1, 2, 3, 4}));
}
