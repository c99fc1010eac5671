/*
 * Checks the two helpers that write a module's audio output and tell linked pins about changes.
 * CSmartOutput jumps to a new value and writes it for one block; CSmoothOutput glides there, holds
 * for one block and goes idle. Both outputs of the test module are linked to one probe that is
 * never run, so the events stay in its queue to be counted.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "pravex/bench/ModuleBench.h"
#include "pravex/shell/CSmartOutput.h"
#include "pravex/shell/CSmoothOutput.h"
#include "pravex/shell/ProbeModule.h"

namespace {

constexpr int kBlock = 32;

// A module with one audio output written by a CSmoothOutput and one by a CSmartOutput.
class CWriter : public CModule {
public:
    // The values double as pin indices, and each writer is given its own in PrepareModule, so the
    // order must match GetPinProperties.
    enum Pin { kSmooth, kSmart };
    bool GetPinProperties(int index, PinProperties* out) override
    {
        if (index == kSmooth) {
            *out = {&smooth.buffer, kPinOutput, kPinAudio, "Smooth", 0, 0};
            return true;
        }
        if (index == kSmart) {
            *out = {&smartBuffer, kPinOutput, kPinAudio, "Smart", 0, 0};
            return true;
        }
        return false;
    }
    void PrepareModule() override
    {
        smooth.Initialize(this, kSmooth);
        smart = std::make_unique<CSmartOutput>(this, kSmart);
    }
    CSmoothOutput smooth;
    std::unique_ptr<CSmartOutput> smart;
    float* smartBuffer = nullptr;
};

struct Fixture {
    Fixture() : bench(48000.f, kBlock)
    {
        writer = bench.AddModule<CWriter>("Writer");
        target = bench.AddModule<CProbe>("Target");
        bench.Connect(writer, "Smooth", target, "In");
        bench.Connect(writer, "Smart", target, "In");  // only the events matter here
        bench.Finish();
    }
    ModuleBench bench;
    CWriter* writer;
    CProbe* target;
};

TEST(CSmartOutput, WritesEachChangeForOneBlockAndTellsItsTargets)
{
    Fixture f;
    CSmartOutput& smart = *f.writer->smart;
    smart.SetValue(3, 0.f);
    EXPECT_EQ(f.target->GetEventCount(), 1) << "the first call sends even for 0";
    smart.SetValue(5, 0.f);
    EXPECT_EQ(f.target->GetEventCount(), 1) << "an unchanged value sends nothing";
    smart.SetValue(7, 0.5f);
    EXPECT_EQ(f.target->GetEventCount(), 2);
    // Records of a fresh queue fill in order, so index 1 is the second event sent.
    EXPECT_EQ(f.target->GetEventRecord(1).state, StateStatic);

    int written = 0;
    for (int call = 0; call < 4; ++call) {
        const int before = smart.GetFramesOwed();
        // The four calls offer 20, 12, 20 and 4 frames, 56 in all, but only 32 are owed. The two
        // sends above came with no Process between them and still owe one block, not two.
        smart.Process((call * 20) % kBlock, std::min(20, kBlock - (call * 20) % kBlock));
        written += before - smart.GetFramesOwed();
    }
    EXPECT_EQ(written, kBlock) << "one block of writing per change";
    EXPECT_EQ(f.writer->smartBuffer[0], 0.5f);
}

TEST(CSmoothOutput, GlidesToTheTargetThenHoldsOneBlockAndGoesStatic)
{
    Fixture f;
    CSmoothOutput& s = f.writer->smooth;
    EXPECT_EQ(s.GetState(), CSmoothOutput::kHold) << "starts holding its 0 for a block";
    s.SetValue(0, 0.f);
    EXPECT_EQ(f.target->GetEventCount(), 0) << "the current value does nothing";
    s.SetValue(4, 1.f);
    EXPECT_EQ(s.GetState(), CSmoothOutput::kGlide);
    ASSERT_EQ(f.target->GetEventCount(), 1);
    EXPECT_EQ(f.target->GetEventRecord(0).state, StateDynamic);
    // Emptied so that the single event found at the end can only be the one sent when the output
    // settles.
    f.target->ClearEvents();

    // A 200 Hz two-pole glide: rising, below the target, then within 0.0001 and snapped.
    float last = 0.f;
    int blocks = 0;
    // The limit of 200 blocks keeps a glide that never settles from hanging the test.
    while (s.GetState() == CSmoothOutput::kGlide && blocks < 200) {
        s.Process(0, kBlock);
        EXPECT_GE(s.buffer[kBlock - 1], last);
        last = s.buffer[kBlock - 1];
        ++blocks;
    }
    ASSERT_EQ(s.GetState(), CSmoothOutput::kHold);
    EXPECT_GT(blocks, 3) << "it glides rather than jumps";
    EXPECT_NEAR(last, 1.f, 1e-4f);

    s.Process(0, 20);
    // These 12 frames complete the 32 of the hold, yet the output is not idle until a further
    // Process call.
    s.Process(20, kBlock - 20 + 0);
    EXPECT_EQ(s.buffer[0], 1.f) << "holds the exact target";
    EXPECT_EQ(s.buffer[kBlock - 1], 1.f);
    EXPECT_FALSE(s.IsIdle());
    s.Process(0, kBlock);
    EXPECT_TRUE(s.IsIdle());
    ASSERT_EQ(f.target->GetEventCount(), 1);
    EXPECT_EQ(f.target->GetEventRecord(0).state, StateStatic);
}

TEST(CSmoothOutput, HoldWritesOnlyTheFramesOwed)
{
    Fixture f;
    CSmoothOutput& s = f.writer->smooth;
    s.SetValue(0, 0.25f);
    while (s.GetState() == CSmoothOutput::kGlide)
        s.Process(0, kBlock);
    // The glide ends with a full block of 32 owed, and 32 - 10 leaves 22, so the next call may
    // write frames 0 to 21 only.
    s.Process(0, 10);  // 22 frames still owed
    // A value the hold never writes, so untouched frames can be recognised.
    for (int i = 0; i < kBlock; ++i)
        s.buffer[i] = -1.f;
    s.Process(0, kBlock);
    EXPECT_EQ(s.buffer[21], 0.25f);
    EXPECT_EQ(s.buffer[22], -1.f) << "frames beyond the hold are left alone";
}

}  // namespace
