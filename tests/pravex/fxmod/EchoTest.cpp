#include "pravex/fx/CModDelay.h"

#include "tests/pravex/fxmod/EffectRig.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr float kRate = 48000.f;

struct Knobs {
    float delayL = 0.01f, delayR = 0.01f, dryWet = 1.f, feedback = 0.5f, width = 1.f,
          spread = 1.f, smear = 0.f, lp = 1.1f, hp = -0.25f;
};

struct EchoRig : EffectRig<CModDelay> {
    EchoRig(int onOff, int mode, const Knobs& k = {})
        : EffectRig("Echo", 22,
                    {{"DelayL", k.delayL}, {"DelayR", k.delayR}, {"DryWet", k.dryWet},
                     {"Feedback", k.feedback}, {"Width", k.width}, {"Spread", k.spread},
                     {"Smearing", k.smear}, {"LPFreq", k.lp}, {"HPFreq", k.hp}},
                    kRate)
    {
        Queue("Mode", mode);
        Queue("OnOff", onOff);
    }
};

// Frame of the largest magnitude in [from, to) (to cut at the end of v); from when empty.
size_t PeakFrame(const std::vector<float>& v, size_t from, size_t to)
{
    size_t best = from;
    for (size_t i = from; i < to && i < v.size(); ++i)
        if (std::fabs(v[i]) > std::fabs(v[best]))
            best = i;
    return best;
}

TEST(CModDelay, OffCopiesTheInput)
{
    EchoRig rig(0, 0);
    rig.Play(4, Music, MusicR);
    EXPECT_EQ(rig.State(), CModDelay::kStateBypass);
    for (int i = 0; i < rig.played; ++i) {
        ASSERT_EQ(rig.outL[size_t(i)], Music(i)) << "frame " << i;
        ASSERT_EQ(rig.outR[size_t(i)], MusicR(i)) << "frame " << i;
    }
}

// Normal mode: an impulse comes back every 480 frames (10 ms), each echo the feedback times the
// one before (less the low-pass's small loss at 28 kHz).
TEST(CModDelay, ImpulseReturnsAtTheDelayTimeWithTheFeedback)
{
    for (float fb : {0.5f, 0.8f}) {
        Knobs k;
        k.feedback = fb;
        EchoRig rig(1, 0, k);
        rig.Play(1, Impulse);
        rig.PlaySilence(40);
        float previous = 0.f;
        for (int echo = 1; echo <= 4; ++echo) {
            const size_t at = size_t(480 * echo);
            EXPECT_EQ(PeakFrame(rig.outL, at - 240, at + 240), at) << "fb " << fb << " echo " << echo;
            EXPECT_EQ(PeakFrame(rig.outR, at - 240, at + 240), at);
            const float level = std::fabs(rig.outL[at]);
            if (echo == 1)
                EXPECT_NEAR(level, 1.f, 0.05f);
            else
                EXPECT_NEAR(level / previous, fb, 0.05f * fb) << "fb " << fb << " echo " << echo;
            previous = level;
        }
        EXPECT_LT(PeakOf(rig.outL, 1, 470), 1e-6f);  // nothing between the impulse and the echo
    }
}

// Ping-pong with Spread 1 and a left-only impulse: the odd echoes come from the left line, the
// even ones from the right.
TEST(CModDelay, PingPongAlternatesSides)
{
    constexpr int kEchoes = 5;
    EchoRig rig(1, 1);
    rig.Play(1, Impulse, [](int) { return 0.f; });
    while (rig.played < 480 * kEchoes + 240)
        rig.PlaySilence(1);
    for (int echo = 1; echo <= kEchoes; ++echo) {
        const size_t at = size_t(480 * echo);
        const std::vector<float>& loud = echo % 2 ? rig.outL : rig.outR;
        const std::vector<float>& quiet = echo % 2 ? rig.outR : rig.outL;
        EXPECT_EQ(PeakFrame(loud, at - 240, at + 240), at) << "echo " << echo;
        EXPECT_GT(std::fabs(loud[at]), 0.02f) << "echo " << echo;
        // Only the low cut's slow tail (2.4 Hz) of the previous echo is left on the other side.
        EXPECT_LT(PeakOf(quiet, at - 240, at + 240), 0.01f * std::fabs(loud[at])) << "echo " << echo;
    }
}

// Static controls with smear, ping-pong and filters: the module's output is the core's.
TEST(CModDelay, OnGivesTheCoreResult)
{
    Knobs k;
    k.delayL = 0.0031f;
    k.delayR = 0.0047f;
    k.dryWet = 0.6f;
    k.feedback = 0.7f;
    k.width = 0.3f;
    k.spread = 0.4f;
    k.smear = 0.5f;
    k.lp = 0.8f;
    k.hp = 0.1f;
    for (int mode : {0, 1}) {
        EchoRig rig(1, mode, k);
        rig.Play(30, Music, MusicR);
        EXPECT_EQ(rig.State(), 3);
        EXPECT_EQ(rig.fx->GetShorterDelay(), int(0.0031f * kRate));

        CDelayCore core(kRate);
        core.SetDelayTimes(k.delayL, k.delayR);
        core.SetDryWet(k.dryWet);
        core.SetFeedback(k.feedback);
        core.SetWidth(k.width);
        core.SetSpread(k.spread);
        core.SetSmearing(k.smear);
        core.SetFilters(k.lp, k.hp);
        core.SetMode(mode);
        for (int f = 0; f < rig.played; ++f) {
            const float l = Music(f), r = MusicR(f);
            float ol, orr;
            core.Process(&l, &r, &ol, &orr, 1);
            ASSERT_EQ(rig.outL[size_t(f)], ol) << "mode " << mode << " frame " << f;
            ASSERT_EQ(rig.outR[size_t(f)], orr) << "mode " << mode << " frame " << f;
        }
    }
}

// A dynamic mix is read at the first frame of every group of 4; the state is 4.
TEST(CModDelay, DynamicMixIsReadEveryFourFrames)
{
    const Knobs k;
    EchoRig rig(1, 0, k);
    auto mix = [](int f) { return 0.5f + 0.5f * std::sin(0.05f * float(f)); };
    rig.controls["DryWet"]->SetDynamic(0, mix);
    rig.Play(1, Music, MusicR);
    EXPECT_EQ(rig.State(), CModDelay::kStateModulated);
    CDelayCore core(kRate);
    core.SetDelayTimes(k.delayL, k.delayR);
    core.SetFeedback(k.feedback);
    core.SetWidth(k.width);
    core.SetSpread(k.spread);
    core.SetSmearing(k.smear);
    core.SetFilters(k.lp, k.hp);
    for (int f = 0; f < rig.Block(); ++f) {
        if (f % 4 == 0)
            core.SetDryWet(mix(f));
        const float l = Music(f), r = MusicR(f);
        float ol, orr;
        core.Process(&l, &r, &ol, &orr, 1);
        ASSERT_EQ(rig.outL[size_t(f)], ol) << "frame " << f;
    }
}

// With silent input the module sleeps once the echoes have stayed below 2^-31 for more frames
// than the line holds; new sound wakes it.
TEST(CModDelay, SleepsAfterTheEchoesDieAndWakes)
{
    EchoRig rig(1, 0);
    rig.Play(4, Music, MusicR);
    const int frames = rig.PlayUntilIdle(4 * 65536);
    ASSERT_GT(frames, rig.fx->Core().GetLineSize());
    EXPECT_FALSE(rig.fx->IsActive());
    EXPECT_EQ(rig.OutputState(), StateStatic);
    rig.Play(1, Music, MusicR);
    EXPECT_EQ(rig.State(), 3);
    EXPECT_EQ(rig.OutputState(), StateDynamic);
}

TEST(CModDelay, SwitchingOffCutsTheEchoes)
{
    EchoRig rig(1, 0);
    rig.Play(10, Music, MusicR);
    rig.Queue("OnOff", 0);
    rig.Play(2, Music, MusicR);
    EXPECT_TRUE(rig.fx->IsClear());
    const size_t from = size_t(rig.played - 2 * rig.Block());
    for (size_t i = from; i < size_t(rig.played); ++i)
        ASSERT_EQ(rig.outL[i], Music(int(i))) << "frame " << i;
    // Back on with dry/wet 1: the lines start empty, so the first 480 frames are silent.
    rig.Queue("OnOff", 1);
    rig.Play(7, Music, MusicR);
    EXPECT_EQ(PeakOf(rig.outL, size_t(rig.played - 7 * rig.Block()), size_t(rig.played - 7 * rig.Block() + 480)), 0.f);
}

// After a program change's clear the lines fill again; switching off must still cut what they
// hold, so that switching on again starts from empty lines.
TEST(CModDelay, SwitchingOffAfterAClearStillCutsTheEchoes)
{
    EchoRig rig(1, 0);
    rig.Play(10, Music, MusicR);
    rig.fx->ClearState(false);
    rig.Play(10, Music, MusicR);
    EXPECT_FALSE(rig.fx->IsClear());
    rig.Queue("OnOff", 0);
    rig.Play(1, Music, MusicR);
    rig.Queue("OnOff", 1);
    rig.Play(7, [](int) { return 0.f; });
    EXPECT_EQ(PeakOf(rig.outL, size_t(rig.played - 7 * rig.Block()), size_t(rig.played)), 0.f);
}

TEST(CModDelay, ClearStateMutesTheLines)
{
    EchoRig rig(1, 0);
    rig.Play(10, Music, MusicR);
    rig.fx->ClearState(false);
    EXPECT_EQ(rig.State(), 3);
    rig.Play(7, [](int) { return 0.f; });
    EXPECT_EQ(PeakOf(rig.outL, size_t(rig.played - 7 * rig.Block()), size_t(rig.played)), 0.f);

    EchoRig held(1, 0);
    held.Play(10, Music, MusicR);
    held.fx->ClearState(true);
    EXPECT_EQ(held.State(), 2);
    EXPECT_EQ(held.OutputState(), StateStatic);
    held.Play(1, Music, MusicR);
    EXPECT_EQ(PeakOf(held.outL, size_t(held.played - held.Block()), size_t(held.played)), 0.f);
    held.Play(1, Music, MusicR);
    EXPECT_EQ(held.State(), 0);
}

}  // namespace
