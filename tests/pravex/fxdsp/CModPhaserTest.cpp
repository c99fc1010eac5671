/*
 * Plays a deterministic test signal through the phaser module on a bench and follows the module
 * from processing through ring-out to sleep. Play fills both inputs, runs the module and can
 * record input and left output, while the process state and the core's coefficients show what the
 * block did. With sound the module filters, follows moving controls or copies its input; with
 * silent inputs it passes through the tail state, one block of zeros and then sleep. Tests run
 * these steps in order on one rig, since the states depend on what was played before.
 */
#include "pravex/fx/CModPhaser.h"

#include "tests/pravex/bench/ModuleBench.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr float kRate = 48000.f;
constexpr int kBlock = 64;

struct PhaserRig {
    ModuleBench bench{kRate, kBlock};
    CBenchSource* inL = bench.AddSource("InL");
    CBenchSource* inR = bench.AddSource("InR");
    CBenchSource* center = bench.AddSource("Center");
    CBenchSource* feedback = bench.AddSource("Feedback");
    CBenchSource* depth = bench.AddSource("Depth");
    CBenchSource* width = bench.AddSource("Width");
    CModPhaser* phaser = bench.AddModule<CModPhaser>("Phaser", 18);
    // Counts blocks across Play calls, so the signal carries on where the last call stopped: after
    // Play(4) the next block starts at frame 256.
    int blocksPlayed = 0;

    // The controls start out static, so a block counts as modulated just when a test makes one of
    // them dynamic.
    explicit PhaserRig(int onOff, float fb = 0.5f)
    {
        bench.Connect(inL, "Output", phaser, "InputL");
        bench.Connect(inR, "Output", phaser, "InputR");
        bench.Connect(center, "Output", phaser, "CenterFreq");
        bench.Connect(feedback, "Output", phaser, "Feedback");
        bench.Connect(depth, "Output", phaser, "Depth");
        bench.Connect(width, "Output", phaser, "StereoWidth");
        bench.Finish();
        center->SetStatic(0, 1.5f);
        feedback->SetStatic(0, fb);
        depth->SetStatic(0, 1.f);
        width->SetStatic(0, 0.5f);
        bench.Queue(phaser, "OnOff", 0, onOff);
    }

    // Plays noise-like sound on both inputs for the given number of blocks.
    void Play(int blocks, std::vector<float>* in = nullptr, std::vector<float>* out = nullptr)
    {
        for (int b = 0; b < blocks; ++b, ++blocksPlayed) {
            const int base = blocksPlayed * kBlock;
            // The product of a sine and a slow cosine stays within -1 to 1 and depends on the
            // frame number alone, which makes runs repeatable.
            auto fn = [base](int i) { return float(std::sin(0.37 * (base + i)) * std::cos(0.011 * (base + i))); };
            // This tests the block within the call and not blocksPlayed, because inputs set static
            // between two calls must become dynamic again.
            if (b == 0) {
                inL->SetDynamic(0, fn);
                inR->SetDynamic(0, fn);
            } else {
                inL->Fill(0, kBlock, fn);
                inR->Fill(0, kBlock, fn);
            }
            bench.RunSingle(phaser, 0, kBlock);
            if (in)
                in->insert(in->end(), inL->Samples(), inL->Samples() + kBlock);
            if (out) {
                const float* l = ModuleBench::Buffer(phaser, "OutputL");
                out->insert(out->end(), l, l + kBlock);
            }
        }
    }
};

TEST(CModPhaser, StatesFollowTheInputsAndControls)
{
    PhaserRig on(1);
    on.Play(4);
    EXPECT_EQ(on.phaser->GetProcessState(), 3);
    on.center->SetDynamic(0, [](int i) { return 1.2f + 0.01f * float(i); });
    on.Play(1);
    EXPECT_EQ(on.phaser->GetProcessState(), CModPhaser::kStateModulated);
    // The updates of a 64-frame call read the controls of frames 0, 8, ..., 56.
    const float last = 1.2f + 0.01f * 56.f;
    // The phaser stages run at twice the sample rate, so the reference table is built for 96,000
    // Hz.
    CVolt2FiltTable table(2.f * kRate);
    // Stage 1 is the middle of three and sits at the centre voltage minus 1, whatever the spread.
    // Frame 56 gives 1.2 + 0.56 = 1.76, hence a lookup at 0.76; using a different frame would miss
    // the match.
    EXPECT_FLOAT_EQ(on.phaser->Core().GetStage(1).gL, table.Lookup(last - 1.f));
}

TEST(CModPhaser, OffCopiesTheInput)
{
    PhaserRig off(0);
    std::vector<float> in, out;
    off.Play(10, &in, &out);
    EXPECT_EQ(off.phaser->GetProcessState(), CModPhaser::kStateBypass);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(out[i], in[i]) << "frame " << i;
}

TEST(CModPhaser, OutputIsFiniteAndPhased)
{
    PhaserRig on(1, 0.9f);
    std::vector<float> in, out;
    on.Play(400, &in, &out);
    double diff = 0.0;
    for (size_t i = 0; i < out.size(); ++i) {
        ASSERT_TRUE(std::isfinite(out[i])) << "frame " << i;
        // The input never exceeds 1 in magnitude, so a peak of 8 would mean that the strong
        // feedback is building up.
        ASSERT_LT(std::fabs(out[i]), 8.f) << "frame " << i;
        diff += std::fabs(out[i] - in[i]);
    }
    EXPECT_GT(diff / double(out.size()), 0.01);  // the wet signal is audible
}

// Silent inputs start the ring-out; it ends in silence within the one-second fade, then one
// block of zeros, then the module sleeps. Off with silent inputs still goes through the tail.
TEST(CModPhaser, TailRingsOutThenHoldsThenSleeps)
{
    for (int onOff : {1, 0}) {
        PhaserRig rig(onOff, 0.9f);
        rig.Play(50);
        rig.inL->SetStatic(0, 0.f);
        rig.inR->SetStatic(0, 0.f);
        rig.bench.RunSingle(rig.phaser, 0, kBlock);
        // The pointer is kept and read again after later blocks, which relies on the module
        // writing to the same buffer each time.
        const float* l = ModuleBench::Buffer(rig.phaser, "OutputL");
        if (onOff) {
            EXPECT_EQ(rig.phaser->GetProcessState(), CModPhaser::kStateTail);
            EXPECT_GT(std::fabs(l[0]), 1e-4f);  // the chain still rings
        } else {
            // Bypassed, the chain never ran: the tail is silent at once.
            EXPECT_EQ(rig.phaser->GetProcessState(), 2);
        }
        // Starts at 1 because the first silent block has already run above.
        int blocks = 1;
        // The cap ends the loop if the tail never finishes: 1,000 blocks are 64,000 frames, longer
        // than the 48,000-frame fade.
        while (rig.phaser->GetProcessState() == CModPhaser::kStateTail && blocks < 1000) {
            rig.bench.RunSingle(rig.phaser, 0, kBlock);
            ++blocks;
        }
        // The fade takes 48,000 / 64 = 750 blocks and the block of zeros may follow it, so up to
        // 751 blocks are accepted. With the switch off the loop is not entered and the count stays
        // 1.
        EXPECT_LE(blocks * kBlock, int(kRate) + kBlock) << "onOff " << onOff;
        EXPECT_EQ(rig.phaser->GetProcessState(), 2);
        for (int i = 0; i < kBlock; ++i)
            ASSERT_EQ(l[i], 0.f);
        EXPECT_EQ(rig.phaser->GetPin(CModPhaser::kOutputL)->GetState(), StateStatic);
        // The block of zeros has been delivered, so one more silent run puts the module to sleep.
        rig.bench.RunSingle(rig.phaser, 0, kBlock);
        EXPECT_EQ(rig.phaser->GetProcessState(), 0);
        EXPECT_FALSE(rig.phaser->IsActive());
        // New sound wakes it.
        rig.Play(1);
        // The switch setting survives sleep: the same rig returns to filtering or to copying
        // without a new event.
        EXPECT_EQ(rig.phaser->GetProcessState(), onOff ? 3 : CModPhaser::kStateBypass);
    }
}

TEST(CModPhaser, FadeRunsOverOneSecond)
{
    PhaserRig rig(1, 0.9f);
    rig.Play(2);
    rig.inL->SetStatic(0, 0.f);
    rig.inR->SetStatic(0, 0.f);
    rig.bench.RunSingle(rig.phaser, 0, kBlock);
    // 64 frames into a 48,000-frame fade from 1 to 0.
    ASSERT_EQ(rig.phaser->GetProcessState(), CModPhaser::kStateTail);
    // The block that detects silence already advances the fade, so the gain reads 1 - 64 / 48,000
    // = 0.99867 and not 1.
    EXPECT_NEAR(rig.phaser->GetFadeGain(), 1.f - 64.f / kRate, 1e-5f);
}

}  // namespace
