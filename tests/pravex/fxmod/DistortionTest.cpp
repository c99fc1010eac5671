#include "pravex/fx/CModDistortion.h"

#include "tests/pravex/fxmod/EffectRig.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr float kRate = 48000.f;

using Rig = EffectRig<CModDistortion>;

struct DistortionRig : Rig {
    DistortionRig(float amount, float dryWet, int mode, int onOff)
        : Rig("Distortion", 16, {{"Amount", amount}, {"DryWet", dryWet}}, kRate)
    {
        Queue("Mode", mode);
        Queue("OnOff", onOff);
    }
};

// The core driven directly over the same input, with the controls read as the module reads
// them: once (static) or at the first frame of every 4-frame chunk of each slice.
std::vector<float> CoreReference(int mode, const Rig::Signal& amount, float dryWet, int frames,
                                 int block, int slice, bool modulated, std::vector<float>* right)
{
    CDistortionCore core;
    core.Setup(kRate);
    core.SetType(mode);
    core.SetParameters(amount(0), dryWet);
    std::vector<float> left;
    for (int f = 0; f < frames; ++f) {
        const int inBlock = f % block;
        const int inSlice = inBlock % slice;
        if (modulated && inSlice % 4 == 0)
            core.SetParameters(amount(f), dryWet);
        float l = Music(f);
        float r = MusicR(f);
        core.ProcessFrame(l, r);
        left.push_back(l);
        right->push_back(r);
    }
    return left;
}

TEST(CModDistortion, OffOrDryWetZeroCopiesTheInput)
{
    for (auto [dryWet, onOff] : {std::pair{0.7f, 0}, std::pair{0.f, 1}}) {
        DistortionRig rig(0.8f, dryWet, 0, onOff);
        rig.Play(4, Music, MusicR);
        EXPECT_EQ(rig.State(), CModDistortion::kStateBypass);
        for (int i = 0; i < rig.played; ++i) {
            ASSERT_EQ(rig.outL[size_t(i)], Music(i)) << "frame " << i;
            ASSERT_EQ(rig.outR[size_t(i)], MusicR(i)) << "frame " << i;
        }
    }
}

// Every type, static controls: the module's output is the core's, sample for sample.
TEST(CModDistortion, OnGivesTheCoreResultForEveryType)
{
    for (int mode = 0; mode <= 4; ++mode) {
        DistortionRig rig(0.6f, 0.8f, mode, 1);
        rig.Play(8, Music, MusicR);
        EXPECT_EQ(rig.State(), 3) << "mode " << mode;
        std::vector<float> refR;
        const auto refL = CoreReference(mode, [](int) { return 0.6f; }, 0.8f, rig.played,
                                        rig.Block(), rig.Block(), false, &refR);
        double diff = 0.0;
        for (int i = 0; i < rig.played; ++i) {
            ASSERT_EQ(rig.outL[size_t(i)], refL[size_t(i)]) << "mode " << mode << " frame " << i;
            ASSERT_EQ(rig.outR[size_t(i)], refR[size_t(i)]) << "mode " << mode << " frame " << i;
            diff += std::fabs(rig.outL[size_t(i)] - Music(i));
        }
        EXPECT_GT(diff / rig.played, 0.01) << "mode " << mode << ": the effect is audible";
    }
}

// A dynamic Amount re-reads the controls every 4 frames of each slice: 64-frame slices take
// 16 chunks, 5-frame slices a chunk of 4 and one of 1.
TEST(CModDistortion, DynamicAmountIsReadEveryFourFrames)
{
    auto amount = [](int f) { return 0.5f + 0.5f * std::sin(0.01f * float(f)); };
    for (int slice : {64, 5}) {
        DistortionRig rig(0.f, 0.9f, 0, 1);
        rig.controls["Amount"]->SetDynamic(0, amount);
        for (int b = 0; b < 6; ++b) {
            const int base = rig.played;
            if (b > 0)
                rig.controls["Amount"]->Fill(0, rig.Block(), [&](int i) { return amount(base + i); });
            rig.Play(1, Music, MusicR, slice);
        }
        EXPECT_EQ(rig.State(), CModDistortion::kStateModulated);
        std::vector<float> refR;
        const auto refL = CoreReference(0, amount, 0.9f, rig.played, rig.Block(), slice, true, &refR);
        for (int i = 0; i < rig.played; ++i)
            ASSERT_EQ(rig.outL[size_t(i)], refL[size_t(i)]) << "slice " << slice << " frame " << i;
    }
}

// Silent inputs: one block of zeros with static outputs, then idle; sound wakes it.
TEST(CModDistortion, SilenceHoldsOneBlockThenSleepsAndWakes)
{
    DistortionRig rig(0.5f, 1.f, 2, 1);
    rig.Play(3, Music, MusicR);
    rig.PlaySilence(1);
    EXPECT_EQ(rig.State(), 2);
    EXPECT_EQ(rig.OutputState(), StateStatic);
    for (int i = 0; i < rig.Block(); ++i)
        ASSERT_EQ(rig.BufferL()[i], 0.f);
    rig.PlaySilence(1);
    EXPECT_EQ(rig.State(), 0);
    rig.Play(1, Music, MusicR);
    EXPECT_EQ(rig.State(), 3);
    EXPECT_EQ(rig.OutputState(), StateDynamic);
    EXPECT_NE(rig.BufferL()[10], 0.f);
}

}  // namespace
