/*
 * Checks the rules of modules, pins, buffers and queued events on a ModuleBench. Most tests add
 * probes and perhaps a source, link pins by name, then run a module over one or more slices and
 * read what it recorded. Audio travels by sharing: a linked input points at its source's buffer.
 * Values travel as events, kept in a list sorted by offset and pin and applied at their frame
 * during a run, which splits the render there. Where a test calls Finish, it does so after linking
 * and before running.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "pravex/bench/ModuleBench.h"
#include "pravex/shell/ProbeModule.h"

namespace {

constexpr int kBlock = 64;

// The queued records in list order as (offset, pin, float value).
std::vector<std::pair<int, int>> ListOrder(const CModule& m)
{
    std::vector<std::pair<int, int>> order;
    // A record's index says nothing about its place in the list, so the walk follows next from the
    // head. The count ends the loop, so the last record's next is read but never used as an index.
    int r = m.GetEventHead();
    for (int k = 0; k < m.GetEventCount(); ++k) {
        const PinEvent& e = m.GetEventRecord(r);
        order.emplace_back(e.offset, e.pinIndex);
        r = e.next;
    }
    return order;
}

TEST(ModuleModel, PinsAreFoundByTheirExactNames)
{
    ModuleBench bench(48000.f, kBlock);
    auto* probe = bench.AddModule<CProbe>("Probe", 7);
    EXPECT_STREQ(probe->GetName(), "Probe 7");
    EXPECT_EQ(probe->GetId(), 7);
    EXPECT_EQ(probe->GetPinCount(), 4);
    // Three of the four pins are inputs: In, Gain and Mode. Out adds no records, which gives 24.
    EXPECT_EQ(probe->GetEventCapacity(), 3 * 8) << "8 records per input pin";
    struct Case {
        const char* name;
        int index;
    };
    // The match is exact in case and length, so "in" and "Out " both fail. An empty or null name
    // gives -1 as well.
    const Case cases[] = {{"In", 0}, {"Gain", 1}, {"Mode", 2}, {"Out", 3},
                          {"in", -1}, {"Out ", -1}, {"", -1}, {nullptr, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(probe->FindPin(c.name), c.index) << (c.name ? c.name : "(null)");

    auto* other = bench.AddModule<CProbe>("Other", 0);
    // Each failing call has one valid end and one wrong name, and the link count afterwards shows
    // that a failed Connect leaves no half-made link.
    EXPECT_FALSE(bench.Connect(probe, "Output", other, "In")) << "unknown source pin";
    EXPECT_FALSE(bench.Connect(probe, "Out", other, "Input")) << "unknown target pin";
    EXPECT_EQ(probe->GetPin(CProbe::kOut)->GetLinkCount(), 0);
    EXPECT_TRUE(bench.Connect(probe, "Out", other, "In"));
    EXPECT_EQ(probe->GetPin(CProbe::kOut)->GetLinkCount(), 1);
}

TEST(ModuleModel, PinDefaultsReachPinAndModuleVariable)
{
    ModuleBench bench(48000.f, kBlock);
    auto* probe = bench.AddModule<CProbe>("Probe");
    EXPECT_EQ(probe->gain, 1.f) << "float pin with int default 1 starts at 1.0";
    EXPECT_EQ(probe->GetPin(CProbe::kGain)->GetFloatValue(), 1.f);
    EXPECT_EQ(probe->mode, 3);
    EXPECT_EQ(probe->GetPin(CProbe::kMode)->GetIntValue(), 3);
    EXPECT_EQ(probe->GetPin(CProbe::kIn)->GetState(), StateStatic);
    // Setting the pin also writes the module variable it was declared with, at once and without a
    // queued event.
    probe->GetPin(CProbe::kGain)->SetFloatValue(0.25f);
    EXPECT_EQ(probe->gain, 0.25f);
}

TEST(ModuleModel, AudioLinksShareOneBuffer)
{
    ModuleBench bench(48000.f, kBlock);
    auto* src = bench.AddSource();
    auto* a = bench.AddModule<CProbe>("A", 0);
    auto* b = bench.AddModule<CProbe>("B", 1);
    float* shared = bench.Engine().GetSharedBuffer();
    // Pointers are compared, because a private buffer full of zeros would pass a check on the
    // samples alone.
    EXPECT_EQ(a->in, shared) << "unconnected input reads the silent buffer";
    for (int i = 0; i < kBlock; ++i)
        ASSERT_EQ(a->in[i], 0.f);

    ASSERT_TRUE(bench.Connect(src, "Output", a, "In"));
    float* first = src->Samples();
    EXPECT_NE(first, shared);
    EXPECT_EQ(a->in, first) << "the input shares the source's buffer";
    ASSERT_TRUE(bench.Connect(src, "Output", b, "In"));
    EXPECT_EQ(src->Samples(), first) << "the output's buffer is allocated once";
    EXPECT_EQ(b->in, first);
    // Written once, into the source's buffer, with frame i holding i. Module A then sees 5 at
    // frame 5 without anything having been run.
    src->Fill(0, kBlock, [](int i) { return float(i); });
    EXPECT_EQ(a->GetPin(CProbe::kIn)->GetBuffer()[5], 5.f) << "no copy between modules";
}

TEST(ModuleModel, AnAudioPinReadPastTheBlocksLastFrameGivesThatFrame)
{
    // An event can fall on the frame after a block (a re-strike on frame 0 of a one-frame block
    // moves its note-on to frame 1): a module reading an audio input there reads the block's last
    // sample, not past its buffer.
    for (int block : {1, kBlock}) {
        ModuleBench bench(48000.f, block);
        auto* src = bench.AddSource();
        auto* probe = bench.AddModule<CProbe>("Probe");
        ASSERT_TRUE(bench.Connect(src, "Output", probe, "In"));
        bench.Finish();
        // Frame i holds i + 1, so the last frame holds the block size itself: 1 for a block of
        // one, 64 for kBlock.
        src->Fill(0, block, [](int i) { return float(i + 1); });
        const CPin* in = probe->GetPin(CProbe::kIn);
        probe->SetPosition(block - 1);
        EXPECT_EQ(in->getValue(), float(block)) << block;
        // One past the last valid index, where a plain buffer read would leave the block.
        probe->SetPosition(block);
        EXPECT_EQ(in->getValue(), float(block)) << block;
    }
}

TEST(ModuleModel, UnconnectedOutputsNeverWriteTheSilentBuffer)
{
    ModuleBench bench(48000.f, kBlock);
    auto* src = bench.AddSource();
    auto* probe = bench.AddModule<CProbe>("Probe");
    bench.Connect(src, "Output", probe, "In");
    bench.Finish();
    // Unconnected inputs read the shared buffer, so an unlinked output pointing there would put
    // its signal into all of them.
    EXPECT_NE(probe->out, bench.Engine().GetSharedBuffer());
    src->SetDynamic(0, [](int) { return 1.f; });
    bench.RunSingle(probe, 0, kBlock);
    // The gain is still at its default of 1, so an input of 1 comes out as 1.
    EXPECT_EQ(probe->out[10], 1.f);
    const float* shared = bench.Engine().GetSharedBuffer();
    for (int i = 0; i < kBlock; ++i)
        ASSERT_EQ(shared[i], 0.f);
}

TEST(ModuleModel, EventsAreSortedByOffsetThenPin)
{
    ModuleBench bench(48000.f, kBlock);
    auto* probe = bench.AddModule<CProbe>("Probe");
    struct Queued {
        int offset, pin;
        float value;
    };
    // Queued out of order on purpose. (20, 0) arrives after (20, 1) but sorts ahead of it, and the
    // final (20, 1) repeats an earlier key, so seven calls leave six records.
    const Queued queued[] = {{20, 1, 0.1f}, {5, 2, 0.2f}, {20, 0, 0.3f}, {0, 1, 0.4f},
                             {5, 1, 0.5f},  {63, 0, 0.6f}, {20, 1, 0.7f}};
    for (const Queued& q : queued)
        probe->QueueEvent(q.offset, StateStatic, 3, q.value, q.pin);
    const std::vector<std::pair<int, int>> expected = {{0, 1}, {5, 1}, {5, 2}, {20, 0}, {20, 1},
                                                       {63, 0}};
    EXPECT_EQ(ListOrder(*probe), expected);
    EXPECT_EQ(probe->GetEventCount(), 6) << "(20, 1) was overwritten, not added";
    int r = probe->GetEventHead();
    // Four steps from the head reach the fifth record of the expected order, which is (20, 1).
    for (int k = 0; k < 4; ++k)
        r = probe->GetEventRecord(r).next;
    EXPECT_EQ(probe->GetEventRecord(r).floatValue, 0.7f) << "the later event's values";
    // A lower bound, since other calls may activate the probe too. The seven include the event
    // that only overwrote a record.
    EXPECT_GE(probe->activations, 7) << "every QueueEvent activates";
}

TEST(ModuleModel, FullEventListReplacesItsNewestRecord)
{
    ModuleBench bench(48000.f, kBlock);
    auto* m = bench.AddModule<COneInput>("One");
    ASSERT_EQ(m->GetEventCapacity(), 8);
    // A single input pin has 8 records, and these events use them all. The last one, at offset 38,
    // is the newest when the cases begin.
    for (int k = 0; k < 8; ++k)
        m->QueueEvent(10 + 4 * k, StateStatic, 0, float(k), 0);  // offsets 10..38
    struct Case {
        int offset;
        float value;
        std::vector<int> offsets;  // list after the event
    };
    const Case cases[] = {
        // a new (offset, pin): the newest record (offset 38) takes it
        {3, 100.f, {3, 10, 14, 18, 22, 26, 30, 34}},
        // again: the record added last is still that one, now at 3
        {60, 101.f, {10, 14, 18, 22, 26, 30, 34, 60}},
        // an existing (offset, pin) still overwrites in place
        {14, 102.f, {10, 14, 18, 22, 26, 30, 34, 60}},
    };
    for (const Case& c : cases) {
        m->QueueEvent(c.offset, StateStatic, 0, c.value, 0);
        EXPECT_EQ(m->GetEventCount(), 8);
        std::vector<int> offsets;
        int r = m->GetEventHead();
        // NAN compares unequal to everything, so an offset missing from the list fails the value
        // check below.
        float found = NAN;
        for (int k = 0; k < m->GetEventCount(); ++k) {
            offsets.push_back(m->GetEventRecord(r).offset);
            if (m->GetEventRecord(r).offset == c.offset)
                found = m->GetEventRecord(r).floatValue;
            r = m->GetEventRecord(r).next;
        }
        EXPECT_EQ(offsets, c.offsets) << "after offset " << c.offset;
        EXPECT_EQ(found, c.value);
        EXPECT_EQ(r, -1) << "the list ends after capacity records";
    }
    // Offsets cycle through 0 to 63. One already in the list overwrites its record and any other
    // replaces the newest, so the count cannot grow past 8.
    for (int k = 0; k < 1000; ++k)  // a flood stays inside the records
        m->QueueEvent(k % kBlock, StateStatic, 0, float(k), 0);
    EXPECT_EQ(m->GetEventCount(), 8);
}

TEST(ModuleModel, EventsApplyAtTheirFrames)
{
    ModuleBench bench(48000.f, kBlock);
    auto* src = bench.AddSource();
    auto* probe = bench.AddModule<CProbe>("Probe");
    bench.Connect(src, "Output", probe, "In");
    bench.Finish();
    // With an input of 1 in each frame, the output shows directly which gain was in force.
    src->Fill(0, kBlock, [](int) { return 1.f; });
    struct Case {
        int offset;
        float gain;
    };
    // The events split the block into [0, 10), [10, 40) and [40, 64), three renders of 10, 30 and
    // 24 frames.
    const Case cases[] = {{0, 2.f}, {10, 3.f}, {40, 4.f}};
    for (const Case& c : cases)
        bench.QueueFloat(probe, "Gain", c.offset, c.gain);
    probe->SetProcessState(kStateRun);
    bench.RunSingle(probe, 0, kBlock);
    for (int i = 0; i < kBlock; ++i) {
        const float expected = i < 10 ? 2.f : (i < 40 ? 3.f : 4.f);
        ASSERT_EQ(probe->out[i], expected) << "frame " << i;
    }
    ASSERT_EQ(probe->renders.size(), 3u) << "nothing rendered before the event at frame 0";
    EXPECT_EQ(probe->renders[0].start, 0);
    EXPECT_EQ(probe->renders[0].frames, 10);
    EXPECT_EQ(probe->renders[2].start, 40);
    EXPECT_EQ(probe->renders[2].frames, 24);
    EXPECT_EQ(probe->GetEventCount(), 0);
    // The position stays at the last event applied and does not move on to the end of the block.
    EXPECT_EQ(probe->GetPosition(), 40);
}

TEST(ModuleModel, EventsInsideASliceKeepTheirFrames)
{
    ModuleBench bench(48000.f, kBlock);
    auto* src = bench.AddSource();
    auto* probe = bench.AddModule<CProbe>("Probe");
    bench.Connect(src, "Output", probe, "In");
    bench.Finish();
    src->Fill(0, kBlock, [](int) { return 1.f; });
    probe->SetProcessState(kStateRun);
    // No event is queued yet, so these 16 frames use the default gain of 1.
    bench.RunSingle(probe, 0, 16);
    // Offsets count from the start of the block, not of the slice: 20 is the fifth frame of [16,
    // 32), and frames 16 to 19 keep the old gain.
    bench.QueueFloat(probe, "Gain", 20, 5.f);
    bench.RunSingle(probe, 16, 16);  // slice [16, 32): the event splits it at 20
    EXPECT_EQ(probe->out[19], 1.f);
    EXPECT_EQ(probe->out[20], 5.f);
    EXPECT_EQ(probe->out[31], 5.f);
}

TEST(ModuleModel, HoldRendersOneBlockThenIdles)
{
    ModuleBench bench(48000.f, kBlock);
    auto* src = bench.AddSource();
    auto* probe = bench.AddModule<CProbe>("Probe");
    bench.Connect(src, "Output", probe, "In");
    bench.Finish();
    src->Fill(0, kBlock, [](int) { return 0.5f; });
    // The hold begins at frame 8, so the first call below writes only 16 of its 24 frames.
    bench.Queue(probe, "Mode", 8, kStateHold);
    bench.RunSingle(probe, 0, 24);
    int written = 0;
    for (int slice = 24; slice < 3 * kBlock; slice += 24) {
        const int start = slice % kBlock;
        // No slice may cross the end of the block, so the one at 48 is cut to 16 frames. The hold
        // gets 16 + 24 + 16 = 56 frames by then, and its last 8 come from the next call, which
        // starts at 8.
        const int frames = std::min(24, kBlock - start);
        bench.RunSingle(probe, start, frames);
    }
    for (const auto& r : probe->renders)
        written += r.frames;
    EXPECT_EQ(written, kBlock) << "hold writes exactly one block over several calls";
    EXPECT_EQ(probe->GetProcessState(), kStateIdle);
    EXPECT_FALSE(probe->IsActive());
}

TEST(ModuleModel, StateEventsReachEveryLinkedTarget)
{
    ModuleBench bench(48000.f, kBlock);
    auto* src = bench.AddSource();
    auto* a = bench.AddModule<CProbe>("A", 0);
    auto* b = bench.AddModule<CProbe>("B", 1);
    bench.Connect(src, "OutputFloat", a, "Gain");
    bench.Connect(src, "OutputFloat", b, "Gain");
    bench.Connect(src, "OutputInt", b, "Mode");
    src->SetFloat(12, 0.75f, StateDynamic);
    src->SetInt(30, 2);
    // A has one linked input and B has two, so the float reaches both modules and the int only B.
    ASSERT_EQ(a->GetEventCount(), 1);
    ASSERT_EQ(b->GetEventCount(), 2);
    const PinEvent& e = a->GetEventRecord(a->GetEventHead());
    EXPECT_EQ(e.offset, 12);
    EXPECT_EQ(e.state, StateDynamic);
    EXPECT_EQ(e.floatValue, 0.75f);
    EXPECT_EQ(e.pinIndex, CProbe::kGain);
    // Applies the queue without rendering. The event's state is copied to the pin along with its
    // value, and the emptied module goes inactive.
    a->ApplyQueuedEvents();
    EXPECT_EQ(a->gain, 0.75f);
    EXPECT_EQ(a->GetPin(CProbe::kGain)->GetState(), StateDynamic);
    EXPECT_EQ(a->GetEventCount(), 0);
    EXPECT_FALSE(a->IsActive());
    src->GetPin(CBenchSource::kOutputFloat)->RestoreLinks();
    // The answer is the pin on the target module that the link leads to, or null for a module this
    // output does not feed.
    EXPECT_EQ(src->GetPin(CBenchSource::kOutputFloat)->FindLinkTo(b),
              b->GetPin(CProbe::kGain));
    EXPECT_EQ(src->GetPin(CBenchSource::kOutputFloat)->FindLinkTo(src), nullptr);
}

TEST(ModuleModel, ClearAudioOutputsZeroesOnlyOutputs)
{
    ModuleBench bench(48000.f, kBlock);
    auto* src = bench.AddSource();
    auto* probe = bench.AddModule<CProbe>("Probe");
    bench.Connect(src, "Output", probe, "In");
    bench.Finish();
    src->Fill(0, kBlock, [](int) { return 1.f; });
    // Rendering first fills Out with ones, so the clear has something to zero.
    probe->SetProcessState(kStateRun);
    bench.RunSingle(probe, 0, kBlock);
    probe->ClearAudioOutputs();
    EXPECT_EQ(probe->out[0], 0.f);
    EXPECT_EQ(probe->out[kBlock - 1], 0.f);
    // In points at the source's buffer, so zeroing inputs as well would wipe another module's
    // output.
    EXPECT_EQ(probe->in[0], 1.f);
}

}  // namespace
