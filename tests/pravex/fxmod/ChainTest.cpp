#include "tests/pravex/fxmod/EffectChain.h"

#include "tests/pravex/fxmod/EffectRig.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr float kRate = 44100.f;
constexpr int kBlock = 128;

struct ChainRig {
    ModuleBench bench{kRate, kBlock};
    EffectChain fx{bench};
    int played = 0;
    bool dynamic = false;
    std::vector<float> outL, outR;

    // Plays blocks through the engine's order, in slices of the given length.
    void Play(int blocks, bool silent = false, int slice = kBlock)
    {
        for (int b = 0; b < blocks; ++b) {
            const int base = played;
            auto l = [base](int i) { return Music(base + i); };
            auto r = [base](int i) { return MusicR(base + i); };
            if (silent) {
                if (dynamic) {
                    fx.inL->SetStatic(0, 0.f);
                    fx.inR->SetStatic(0, 0.f);
                }
            } else if (!dynamic) {
                fx.inL->SetDynamic(0, l);
                fx.inR->SetDynamic(0, r);
            } else {
                fx.inL->Fill(0, kBlock, l);
                fx.inR->Fill(0, kBlock, r);
            }
            dynamic = !silent;
            for (int s = 0; s < kBlock; s += slice)
                bench.Process(s, std::min(slice, kBlock - s));
            outL.insert(outL.end(), fx.OutL(), fx.OutL() + kBlock);
            outR.insert(outR.end(), fx.OutR(), fx.OutR() + kBlock);
            played += kBlock;
        }
    }
};

// All switches off: the sound passes the whole chain unchanged (the compressor's gain is 1).
TEST(EffectChain, AllOffPassesTheInputUnchanged)
{
    ChainRig rig;
    ASSERT_TRUE(rig.fx.wired);
    rig.fx.Switch(0);
    rig.Play(10);
    for (int i = 0; i < rig.played; ++i) {
        ASSERT_EQ(rig.outL[size_t(i)], Music(i)) << "frame " << i;
        ASSERT_EQ(rig.outR[size_t(i)], MusicR(i)) << "frame " << i;
    }
}

// All on, in both mode sets and in odd slices: finite, bounded and audibly processed.
TEST(EffectChain, AllOnIsFiniteAndProcessed)
{
    for (int slice : {kBlock, 37, 1}) {
        for (int modes : {0, 1}) {
            ChainRig rig;
            rig.fx.Switch(1);
            rig.fx.SetModes(modes ? 4 : 0, modes, modes, modes);
            rig.Play(60, false, slice);
            double diff = 0.0;
            for (int i = 0; i < rig.played; ++i) {
                const float l = rig.outL[size_t(i)], r = rig.outR[size_t(i)];
                ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << "frame " << i;
                ASSERT_LT(std::fabs(l) + std::fabs(r), 8.f) << "frame " << i;
                diff += std::fabs(l - Music(i));
            }
            EXPECT_GT(diff / rig.played, 0.02) << "slice " << slice << " modes " << modes;
            for (CModule* m : rig.fx.chain)
                EXPECT_NE(m->GetProcessState(), 5) << m->GetName();
        }
    }
}

// The engine's effect clearing reaches the five modules with hooks. Without silence the states
// stay; with silence reverb, echo and chorus hold, and nothing of their tails comes back: with
// silent input the output stays below 2^-31 until the whole chain sleeps.
TEST(EffectChain, ClearEffectsThroughTheEngineHooks)
{
    ChainRig rig;
    rig.fx.Switch(1);
    rig.Play(40);
    rig.bench.Engine().ClearEffects(false);
    EXPECT_EQ(rig.fx.reverb->GetProcessState(), 3);
    EXPECT_TRUE(rig.fx.reverb->IsClear());
    EXPECT_TRUE(rig.fx.echo->IsClear());

    rig.Play(10);
    rig.bench.Engine().ClearEffects(true);
    EXPECT_EQ(rig.fx.reverb->GetProcessState(), 2);
    EXPECT_EQ(rig.fx.echo->GetProcessState(), 2);
    EXPECT_EQ(rig.fx.chorus->GetProcessState(), 2);
    for (int i = 0; i < kBlock; ++i)
        ASSERT_EQ(rig.fx.OutL()[i], 0.f);
    const size_t from = size_t(rig.played);
    auto sleeping = [&] {
        for (CModule* m : rig.fx.chain)
            if (m->GetProcessState() != 0)
                return false;
        return true;
    };
    for (int b = 0; b < 1000 && !sleeping(); ++b)
        rig.Play(1, true);
    EXPECT_TRUE(sleeping());
    for (size_t i = from; i < rig.outL.size(); ++i) {
        ASSERT_FALSE(fxpins::IsAudible(rig.outL[i])) << "frame " << i;
        ASSERT_FALSE(fxpins::IsAudible(rig.outR[i])) << "frame " << i;
    }
}

}  // namespace
