/*
 * Checks two modules that report to the host by message: a counter of the oscillator voices in use
 * and a stereo level meter. The counter responds as soon as an event is queued, so its tests read
 * the result without rendering. The meter gathers peaks over rendered blocks and reports once per
 * update period, and then only if the displayed segment has changed. The host's message list is
 * never cleared here, so the tests reason about how much it has grown.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ControlListener.h"
#include "pravex/bench/ModuleBench.h"
#include "pravex/modules/CModLevelMeter.h"
#include "pravex/modules/CModVoiceActivity.h"

namespace {

constexpr int kBlock = 64;

// Copies the messages with one code in the order they arrived, from the start of the bench's life.
std::vector<CBenchHost::Message> Messages(ModuleBench& bench, int code)
{
    std::vector<CBenchHost::Message> out;
    for (const auto& m : bench.Host().messages)
        if (m.code == code)
            out.push_back(m);
    return out;
}

// Set queues each event at frame 0. The listener on ActiveOut records what is sent there, until a
// test clears it.
struct ActivityRig {
    ActivityRig()
    {
        activity = bench.AddModule<CModVoiceActivity>("ActiveVoices", 13);
        listener = bench.AddModule<CControlListener>("P2M");
        bench.Connect(activity, "ActiveOut", listener, "Int");
        bench.Finish();
        activity->Resume();
    }
    void Set(const char* pin, int v) { bench.Queue(activity, pin, 0, v); }

    ModuleBench bench{48000.f, kBlock};
    CModVoiceActivity* activity = nullptr;
    CControlListener* listener = nullptr;
};

TEST(VoiceActivity, CountsOscillatorVoicesInUse)
{
    ActivityRig rig;
    // OscA1 and OscA2 give 1 + 2 = 3 oscillator voices per note. Three envelope starts make 3 * 3
    // = 9 in use, and a polyphony of 8 allows 8 * 3 = 24.
    rig.activity->SetPolyphony(0, 8);
    rig.Set("OscA1", 1);
    rig.Set("OscA2", 2);
    for (int i = 0; i < 3; ++i)
        rig.Set("ADSR1", 1);
    EXPECT_EQ(rig.activity->GetVoicesUsed(), 9);
    EXPECT_EQ(rig.activity->GetVoicesMaximum(), 24);
    EXPECT_EQ(rig.activity->GetActiveOut(), 1);
    auto msgs = Messages(rig.bench, 2);
    ASSERT_FALSE(msgs.empty());
    EXPECT_EQ(msgs.back().intValue, 9);

    // Mono counts one note at most, so both the use and the maximum fall to 3, although three
    // envelopes are still on.
    rig.Set("MonoMode", 1);
    EXPECT_EQ(rig.activity->GetVoicesUsed(), 3);
    EXPECT_EQ(rig.activity->GetVoicesMaximum(), 3);
    rig.Set("MonoMode", 0);

    const size_t before = Messages(rig.bench, 2).size();
    rig.activity->SetPolyphony(0, 8);  // the same polyphony: nothing
    EXPECT_EQ(Messages(rig.bench, 2).size(), before);

    // Drops the events from the steps above, so that the single event expected below can only come
    // from the polyphony change.
    rig.listener->ClearEvents();
    // The first argument is the frame offset, which the event on ActiveOut must carry. Polyphony 0
    // brings the count to 0 even with envelopes still on.
    rig.activity->SetPolyphony(5, 0);
    EXPECT_EQ(rig.activity->GetVoicesUsed(), 0);
    EXPECT_EQ(rig.activity->GetVoicesMaximum(), 0);
    EXPECT_EQ(rig.activity->GetActiveOut(), 0);
    const auto sent = rig.listener->EventsOn(CControlListener::kInt);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].intValue, 0);
    EXPECT_EQ(sent[0].offset, 5);
    EXPECT_FALSE(rig.activity->IsActive());
    // Events are used up on arrival: none stays queued and the module never becomes active.
    EXPECT_EQ(rig.activity->GetEventCount(), 0);
}

TEST(VoiceActivity, CountsNeverGoNegative)
{
    ActivityRig rig;
    rig.activity->SetPolyphony(0, 4);
    rig.Set("OscB1", 2);
    // If these releases took the count to -2, the start that follows would leave it at -1. Held at
    // 0, it becomes one note of two oscillator voices, so 2.
    rig.Set("ADSR2", 0);  // a release never counted
    rig.Set("ADSR2", 0);
    rig.Set("ADSR2", 1);
    EXPECT_EQ(rig.activity->GetVoicesUsed(), 2);
    EXPECT_EQ(rig.activity->GetActiveOut(), 1);
    rig.Set("ADSR2", 0);
    EXPECT_EQ(rig.activity->GetVoicesUsed(), 0);
    EXPECT_EQ(rig.activity->GetActiveOut(), 0);
}

// Two sources feed the meter's inputs. The update period follows from the sample rate, and the
// tests count blocks against it.
struct MeterRig {
    explicit MeterRig(float rate, int blockFrames = kBlock) : bench(rate, blockFrames), block(blockFrames)
    {
        meter = bench.AddModule<CModLevelMeter>("VUMeter", 15);
        left = bench.AddSource("OutputL");
        right = bench.AddSource("OutputR");
        bench.Connect(left, "Output", meter, "InputL");
        bench.Connect(right, "Output", meter, "InputR");
        bench.Finish();
    }
    // Renders blocks of a signal with the given peak on the left (right: half of it).
    void Run(float peak, int blocks)
    {
        for (int b = 0; b < blocks; ++b) {
            // One frame in 16 carries the peak, with a negative sign, and the rest a quarter of
            // it, so only a true search over magnitudes finds it.
            auto fn = [peak](int i) { return i % 16 == 5 ? -peak : 0.25f * peak; };
            // The first call announces a dynamic signal; later calls only rewrite the buffer. The
            // flag is not reset when a test makes the sources static, so a Run after that would
            // not announce the signal again.
            if (!started)
                left->SetDynamic(0, fn), right->SetDynamic(0, [peak](int) { return 0.5f * peak; });
            else
                left->Fill(0, block, fn), right->Fill(0, block, [peak](int) { return 0.5f * peak; });
            started = true;
            bench.RunSingle(meter, 0, block);
        }
    }
    // Message code 3 carries the left level and code 4 the right one.
    std::vector<CBenchHost::Message> Left() { return Messages(bench, 3); }
    std::vector<CBenchHost::Message> Right() { return Messages(bench, 4); }

    ModuleBench bench;
    CModLevelMeter* meter = nullptr;
    CBenchSource* left = nullptr;
    CBenchSource* right = nullptr;
    int block;
    bool started = false;
};

TEST(LevelMeter, PeakLevelsAndSegments)
{
    struct Case {
        float peak, level;
        int segment;
    };
    // A peak of 1 shows as 0.95 and a tenth of it as 0.45. A peak of 4 is clamped to 1, and 0.0005
    // is low enough to show as 0.
    for (const Case& c : {Case{1.f, 0.95f, 10}, Case{0.1f, 0.45f, 4}, Case{0.f, 0.f, 0},
                          Case{4.f, 1.f, 10}, Case{0.0005f, 0.f, 0}}) {
        MeterRig rig(48000.f);
        rig.Run(c.peak, 76);  // 4,864 frames: one update after 4,800
        SCOPED_TRACE(testing::Message() << "peak " << c.peak);
        const auto left = rig.Left();
        // The first update reports even a silent input, since a fresh meter has shown no segment
        // yet.
        ASSERT_EQ(left.size(), 1u);
        EXPECT_NEAR(left[0].floatValue, c.level, 1e-5f);
        EXPECT_EQ(rig.meter->GetLastSegment(0), c.segment);
        ASSERT_EQ(rig.Right().size(), 1u);  // the right side carries half the peak
        EXPECT_GE(rig.Right()[0].floatValue, 0.f);
        EXPECT_LE(rig.Right()[0].floatValue, 1.f);
    }
}

TEST(LevelMeter, UpdatesOncePerPeriodAndOnlyOnSegmentChange)
{
    MeterRig rig(44100.f);
    // A tenth of a second: 44100 / 10. The 68 blocks below stop 58 frames short of it, and the
    // 69th passes it.
    EXPECT_EQ(rig.meter->GetUpdatePeriod(), 4410);
    rig.Run(1.f, 68);  // 4,352 frames: no update yet
    EXPECT_TRUE(rig.Left().empty());
    rig.Run(1.f, 1);
    EXPECT_EQ(rig.Left().size(), 1u);
    // 70 blocks are 4,480 frames, so another update does fall due; it sends nothing because the
    // segment is the same.
    rig.Run(0.95f, 70);  // a level inside the same segment (about 0.944)
    EXPECT_EQ(rig.Left().size(), 1u);
    rig.Run(0.1f, 140);  // into segment 4 (the first period after the change still holds the
                         // louder frames): exactly one message
    ASSERT_EQ(rig.Left().size(), 2u);
    EXPECT_NEAR(rig.Left()[1].floatValue, 0.45f, 1e-5f);
}

// 80 frames between updates against render calls of 128: each call reports at most once and
// reads only its own slice (ASan watches the input buffers).
TEST(LevelMeter, PeriodShorterThanARenderCallReportsOncePerCall)
{
    MeterRig rig(8000.f, 128);
    // The new rate gives 8000 / 100 = 80 frames, but the period already running is finished at its
    // old length.
    rig.meter->SetUpdateRate(100.f);
    ASSERT_EQ(rig.meter->GetUpdatePeriod(), 80);
    // 7 * 128 = 896 frames, just past 800.
    rig.Run(1.f, 7);  // past the first update, still at the set-up's 800 frames
    ASSERT_EQ(rig.Left().size(), 1u);
    EXPECT_EQ(rig.meter->GetLastSegment(0), 10);
    rig.Run(0.1f, 1);  // the report at the slice start still holds the louder frames
    rig.Run(0.1f, 8);
    ASSERT_EQ(rig.Left().size(), 2u);
    EXPECT_NEAR(rig.Left()[1].floatValue, 0.45f, 1e-5f);
    // Two calls again: the first may still report the peak of the frames before the silence.
    rig.Run(0.f, 2);
    ASSERT_EQ(rig.Left().size(), 3u);
    EXPECT_EQ(rig.meter->GetLastSegment(0), 0);
}

TEST(LevelMeter, StaticInputsAndClearStateZeroTheMeters)
{
    MeterRig rig(48000.f);
    rig.meter->ClearState();  // fresh meters (segments -1): both sides get 0
    // The message comes from ClearState itself; nothing has been rendered yet.
    ASSERT_EQ(rig.Left().size(), 1u);
    ASSERT_EQ(rig.Right().size(), 1u);
    EXPECT_EQ(rig.Left()[0].floatValue, 0.f);

    rig.Run(1.f, 80);
    ASSERT_EQ(rig.Left().size(), 2u);
    // With both inputs static at zero, a single block of 64 frames sends the 0 at once, without
    // waiting for the period, and lets the meter go idle.
    rig.left->SetStatic(0, 0.f);
    rig.right->SetStatic(0, 0.f);
    rig.bench.RunSingle(rig.meter, 0, kBlock);
    EXPECT_EQ(rig.meter->GetProcessState(), kStateIdle);
    ASSERT_EQ(rig.Left().size(), 3u);
    EXPECT_EQ(rig.Left()[2].floatValue, 0.f);
    rig.meter->ClearState();  // already 0: nothing more
    EXPECT_EQ(rig.Left().size(), 3u);
}

}  // namespace
