/*
 * Plays signals through the reverb module and compares the result with the input, with a
 * separately driven CReverbCore, or with silence after the tail has been cut. Knob values are
 * fixed before a rig is built, because its constructor turns them into static controls. The rig
 * appends every block to outL and outR, so an index there is also the frame number of the test
 * signal, and the latest block is always at the end. OnOff events queued between two Play calls
 * apply from the start of the next block.
 */
#include "pravex/fx/CModReverb.h"

#include "tests/pravex/fxmod/EffectRig.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Tests override single fields. With dryWet at 1 the input no longer passes straight through, so
// what is heard comes from the core.
struct Knobs {
    float room = 0.5f, damp = 0.5f, width = 0.8f, preDelay = 0.5f, dryWet = 0.4f;
};

struct ReverbRig : EffectRig<CModReverb> {
    ReverbRig(int onOff, const Knobs& k = {}, float rate = 48000.f)
        : EffectRig("Reverb", 21,
                    {{"RoomSize", k.room}, {"Damp", k.damp}, {"Width", k.width},
                     {"PreDelay", k.preDelay}, {"DryWet", k.dryWet}},
                    rate)
    {
        Queue("OnOff", onOff);
    }
};

TEST(CModReverb, OffCopiesTheInput)
{
    ReverbRig rig(0);
    rig.Play(4, Music, MusicR);
    EXPECT_EQ(rig.State(), CModReverb::kStateBypass);
    for (int i = 0; i < rig.played; ++i) {
        // Exact equality is intended: bypass has to copy samples, not mix them at some gain.
        ASSERT_EQ(rig.outL[size_t(i)], Music(i)) << "frame " << i;
        ASSERT_EQ(rig.outR[size_t(i)], MusicR(i)) << "frame " << i;
    }
}

TEST(CModReverb, OnGivesTheCoreResult)
{
    const Knobs k;
    ReverbRig rig(1, k);
    rig.Play(40, Music, MusicR);
    EXPECT_EQ(rig.State(), 3);
    // 240 frames at 48000 Hz are 5 ms, which is what the knob value 0.5 asks for.
    EXPECT_EQ(rig.fx->GetRequestedPreDelay(), 240);

    CReverbCore core(48000.f);
    core.Mute();
    core.SetRoomSize(k.room);
    core.SetDamp(k.damp);
    core.SetWidth(k.width);
    core.SetPreDelay(k.preDelay);
    core.SetDryWet(k.dryWet);
    std::vector<float> inL(size_t(rig.played)), inR(size_t(rig.played));
    for (int i = 0; i < rig.played; ++i) {
        inL[size_t(i)] = Music(i);
        inR[size_t(i)] = MusicR(i);
    }
    std::vector<float> outL(inL.size()), outR(inL.size());
    // The core gets all 40 * 64 = 2560 frames in one call while the module got them in blocks, so
    // equality also shows that block borders leave no trace.
    core.Process(inL.data(), inR.data(), outL.data(), outR.data(), rig.played);
    double wet = 0.0;
    for (size_t i = 0; i < outL.size(); ++i) {
        ASSERT_EQ(rig.outL[i], outL[i]) << "frame " << i;
        ASSERT_EQ(rig.outR[i], outR[i]) << "frame " << i;
        // Sums what is left after removing the dry share. Without this check, the comparison would
        // also pass if both sides added no reverb.
        wet += std::fabs(outL[i] - core.GetDry() * inL[i]);
    }
    EXPECT_GT(wet / double(outL.size()), 0.001);
}

// A dynamic mix is read at the first frame of every group of 4.
TEST(CModReverb, DynamicMixIsReadEveryFourFrames)
{
    const Knobs k;
    ReverbRig rig(1, k);
    auto mix = [](int f) { return 0.5f + 0.5f * std::sin(0.02f * float(f)); };
    rig.controls["DryWet"]->SetDynamic(0, mix);
    // One block only: Play refills the two inputs but not the DryWet source.
    rig.Play(1, Music, MusicR);
    EXPECT_EQ(rig.State(), CModReverb::kStateModulated);

    CReverbCore core(48000.f);
    core.SetRoomSize(k.room);
    core.SetDamp(k.damp);
    core.SetWidth(k.width);
    core.SetPreDelay(k.preDelay);
    for (int f = 0; f < rig.Block(); ++f) {
        // Frames 4 to 7 all use mix(4), for example. The core is fed frame by frame so that the
        // mix can change between calls.
        if (f % 4 == 0)
            core.SetDryWet(mix(f));
        const float l = Music(f), r = MusicR(f);
        float ol, orr;
        core.Process(&l, &r, &ol, &orr, 1);
        ASSERT_EQ(rig.outL[size_t(f)], ol) << "frame " << f;
    }
}

// Reverb time (to -60 dB) of an impulse grows with the room size; at every size the output
// stays finite and the module falls silent and sleeps once the tail has died.
TEST(CModReverb, TailDecaysAndItsLengthFollowsTheRoomSize)
{
    // The low rate keeps the 30 second limit below at 480000 frames.
    constexpr float kRate = 16000.f;
    int lastRt60 = 0;
    // Sizes must ascend, since each reverb time is compared with the one before.
    for (float room : {0.1f, 0.4f, 0.7f}) {
        Knobs k;
        k.room = room;
        k.dryWet = 1.f;  // wet only
        k.preDelay = 0.f;
        ReverbRig rig(1, k, kRate);
        rig.Play(1, Impulse);
        const int idleAfter = rig.PlayUntilIdle(int(kRate) * 30);
        // Fails both on -1, when the module never slept, and on 0, when it was already asleep
        // after the impulse.
        ASSERT_GT(idleAfter, 0) << "room " << room;
        const float peak = PeakOf(rig.outL, 0, rig.outL.size());
        ASSERT_GT(peak, 0.f);
        int rt60 = 0;
        for (size_t i = 0; i < rig.outL.size(); ++i) {
            ASSERT_TRUE(std::isfinite(rig.outL[i]));
            // Later frames overwrite earlier ones, so rt60 ends as the last frame above a
            // thousandth of the peak: with a peak of 0.5, the last one above 0.0005.
            if (std::fabs(rig.outL[i]) > peak * 1e-3f)
                rt60 = int(i);
        }
        EXPECT_GT(rt60, lastRt60) << "room " << room;
        lastRt60 = rt60;
        // The last block before sleeping was silence, with static outputs.
        EXPECT_EQ(rig.OutputState(), StateStatic);
        EXPECT_FALSE(rig.fx->IsActive());
    }
}

// Switching off while it rings cuts the tail at once: the next block is the input copied.
TEST(CModReverb, SwitchingOffCutsTheTail)
{
    Knobs k;
    k.dryWet = 1.f;
    ReverbRig rig(1, k);
    rig.Play(20, Music, MusicR);
    EXPECT_FALSE(rig.fx->IsClear());
    rig.Queue("OnOff", 0);
    rig.Play(2, Music, MusicR);
    EXPECT_TRUE(rig.fx->IsClear());
    // Both blocks after the switch are checked, frames 1280 to 1407.
    const size_t from = size_t(rig.played - 2 * rig.Block());
    for (size_t i = from; i < size_t(rig.played); ++i)
        ASSERT_EQ(rig.outL[i], Music(int(i))) << "frame " << i;
    // Back on, the core starts empty: with wet only, the first block is the pre-delayed onset.
    rig.Queue("OnOff", 1);
    // The pre-delay of 240 frames outlasts this block of 64, so the new input cannot be heard yet
    // and anything louder than the limit would be old tail.
    rig.Play(1, Music, MusicR);
    EXPECT_LT(PeakOf(rig.outL, size_t(rig.played - rig.Block()), size_t(rig.played)), 1e-6f);
}

// After a program change's clear the core fills again; switching off must still cut the tail.
TEST(CModReverb, SwitchingOffAfterAClearStillCutsTheTail)
{
    Knobs k;
    k.dryWet = 1.f;
    k.preDelay = 0.f;
    ReverbRig rig(1, k);
    rig.Play(20, Music, MusicR);
    rig.fx->ClearState(false);
    rig.Play(20, Music, MusicR);
    // IsClear has to turn false again once the core has been refilled after the clear.
    EXPECT_FALSE(rig.fx->IsClear());
    rig.Queue("OnOff", 0);
    rig.Play(1, Music, MusicR);
    rig.Queue("OnOff", 1);
    // With zero input, any output can only come from what the core still holds.
    rig.Play(1, [](int) { return 0.f; });
    EXPECT_LT(PeakOf(rig.outL, size_t(rig.played - rig.Block()), size_t(rig.played)), 1e-15f);
}

// Covers both arguments of ClearState: false empties the core and leaves the module in state 3,
// while true sends it through a silent block to sleep.
TEST(CModReverb, ClearStateMutesTheCore)
{
    Knobs k;
    k.dryWet = 1.f;
    k.preDelay = 0.f;
    ReverbRig rig(1, k);
    rig.Play(20, Music, MusicR);
    rig.fx->ClearState(false);
    EXPECT_TRUE(rig.fx->IsClear());
    EXPECT_EQ(rig.State(), 3);
    rig.Play(1, [](int) { return 0.f; });
    EXPECT_LT(PeakOf(rig.outL, size_t(rig.played - rig.Block()), size_t(rig.played)), 1e-15f);

    ReverbRig held(1, k);
    held.Play(20, Music, MusicR);
    held.fx->ClearState(true);
    EXPECT_EQ(held.State(), 2);
    EXPECT_EQ(held.OutputState(), StateStatic);
    // Music keeps playing into the held module, yet this block must be exactly zero, and after the
    // next one the state is 0, the value PlayUntilIdle waits for.
    held.Play(1, Music, MusicR);
    EXPECT_EQ(PeakOf(held.outL, size_t(held.played - held.Block()), size_t(held.played)), 0.f);
    held.Play(1, Music, MusicR);
    EXPECT_EQ(held.State(), 0);
}

}  // namespace
