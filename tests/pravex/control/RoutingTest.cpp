#include <gtest/gtest.h>

#include <vector>

#include "ControlListener.h"
#include "pravex/bench/ModuleBench.h"
#include "pravex/modules/CModConst.h"
#include "pravex/modules/CModGateOr.h"
#include "pravex/modules/CModOr4.h"
#include "pravex/modules/CModStereoSink.h"
#include "pravex/modules/CModThru4.h"

namespace {

constexpr float kRate = 48000.f;
constexpr int kBlock = 64;

struct Step {
    const char* pin;
    int value;
    std::vector<int> sent;  // output values sent by this event (empty: nothing)
};

// Feeds each step as an event at its own offset and checks what the output sent.
template <class M>
void RunGateSteps(int mode, const std::vector<Step>& steps, bool single)
{
    ModuleBench bench(kRate, kBlock);
    M* m = bench.template AddModule<M>("Gate", 30);
    // Only CModGateOr has its mode set here; for other module types the mode argument only appears
    // in the failure trace.
    if constexpr (std::is_same_v<M, CModGateOr>)
        m->SetMode(mode);
    auto* listener = bench.AddModule<CControlListener>("Listener");
    bench.Connect(m, "Output", listener, "Int");
    bench.Finish();
    // The offset doubles as the step number, so each event must come out at its own frame. A table
    // must stay shorter than kBlock steps, or its events would fall outside the rendered block.
    int offset = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "mode " << mode << " step " << offset << " " << s.pin
                                        << "=" << s.value);
        listener->ClearEvents();
        bench.Queue(m, s.pin, offset, s.value);
        // Without the render, a module passes only if it sends its output during the Queue call
        // itself, which is how the CModOr4 table is run.
        if (single)
            bench.RunSingle(m, 0, kBlock);
        std::vector<int> sent;
        for (const PinEvent& e : listener->EventsOn(CControlListener::kInt))
            sent.push_back(e.intValue);
        EXPECT_EQ(sent, s.sent);
        for (const PinEvent& e : listener->EventsOn(CControlListener::kInt))
            EXPECT_EQ(e.offset, offset);
        EXPECT_FALSE(m->IsActive());
        ++offset;
    }
}

TEST(GateOr, RetriggerModeOrsVoiceAndArpGates)
{
    RunGateSteps<CModGateOr>(2,
                             {
                                 {"Input1", 1, {1}},  // arp gate 0: every voice gate sends
                                 {"Input1", 1, {1}},
                                 {"Input1", 0, {0}},
                                 {"Input2", 1, {1}},  // arp gate on
                                 {"Input1", 1, {}},   // the OR stays 1
                                 {"Input1", 0, {}},
                                 {"Input2", 1, {1}},  // changes of the others always send
                                 {"Input2", 0, {0}},
                             },
                             true);
}

TEST(GateOr, OrAndSumModes)
{
    // In mode 1 the last two steps tell a sum from a per-input test: Input4 = 3 gives 1, then
    // Input3 = -3 brings the total to 0 and the output to 0, although both inputs are nonzero.
    RunGateSteps<CModGateOr>(1,
                             {{"Input1", 1, {1}}, {"Input2", 1, {}}, {"Input1", 0, {}},
                              {"Input2", 0, {0}}, {"Input4", 3, {1}}, {"Input3", -3, {0}}},
                             true);
    // Mode 0 sends the plain sum, 1 and then 2. Writing 0 to an input that already holds 0 leaves
    // the sum at 2, so nothing is sent.
    RunGateSteps<CModGateOr>(0, {{"Input1", 1, {1}}, {"Input2", 1, {2}}, {"Input3", 0, {}},
                                 {"Input4", 0, {}}},
                             true);
}

TEST(Or4, OrsVoiceEnvelopesWithoutQueueing)
{
    // The event on the Output pin must neither send nor disturb the stored inputs: Input3 is still
    // 1 after it, so clearing Input3 still sends 0.
    RunGateSteps<CModOr4>(0,
                          {{"Input1", 1, {1}}, {"Input2", 1, {}}, {"Input1", 0, {}},
                           {"Input2", 0, {0}}, {"Input3", 1, {1}}, {"Output", 0, {}},
                           {"Input3", 0, {0}}},
                          false);
}

TEST(Or4, NeverQueuesNorActivates)
{
    ModuleBench bench(kRate, kBlock);
    auto* arr = bench.AddArray<CModOr4>("VoiceOnOff", 32);
    arr->CreateModules(32);
    CModOr4* m = arr->GetInstance(5);
    // No render follows, so the output of 1 read below must have been computed while the event was
    // being queued.
    bench.Queue(m, "Input2", 7, 1);
    EXPECT_EQ(m->GetEventCount(), 0);
    EXPECT_FALSE(m->IsActive());
    EXPECT_EQ(m->GetOutput(), 1);
    EXPECT_EQ(arr->GetPendingCount(), 0);
}

TEST(ConstAndSink, ConstantBufferIsSharedAndSinkIgnoresEvents)
{
    ModuleBench bench(kRate, kBlock);
    auto* one = bench.AddModule<CModConst>("Const1", 11);
    one->SetValue(1.f);
    auto* sink = bench.AddModule<CModStereoSink>("Output", 10);
    bench.Connect(one, "Output", sink, "InputL");
    bench.Finish();
    // Nothing has been rendered at this point; the sink already reads 1 in each frame because it
    // looks at the constant's own buffer.
    for (int i = 0; i < kBlock; ++i)
        ASSERT_EQ(sink->GetLeft()[i], 1.f);
    EXPECT_EQ(sink->GetRight()[0], 0.f);  // unconnected: the silent buffer
    one->Resume();                        // announces the constant
    EXPECT_EQ(sink->GetEventCount(), 0);
    EXPECT_FALSE(sink->IsActive());
}

// Stands in for the matrix: when armed, its render changes the delay's input at frame 20.
class CMatrixStandIn : public CBenchSource {
public:
    void RenderState(int, int)
    {
        // The change is made in one render only, because armed is cleared straight afterwards. A
        // test can therefore follow a single event through several blocks.
        if (armed)
            SetDynamic(20, [](int) { return 0.5f; });
        armed = false;
    }
    bool armed = false;
};

// A one-block feedback delay in the engine's order: visited before and after the other nodes.
struct DelayRig {
    DelayRig()
    {
        array = bench.AddArray<CModThru4>("m_pFdbkDelay", 32);
        array->CreateModules(32);
        thru = array->GetInstance(0);
        source = bench.AddModule<CMatrixStandIn>("Matrix", 0);
        bench.Engine().BindSingle(kNodeModMatrix, source);
        bench.Connect(source, "Output", thru, "Input2");
        // The input is connected before this call and Output2 after it, so that the listener is
        // wired to the buffer that the link passes on.
        thru->LinkThrough();
        listener = bench.AddModule<CControlListener>("LFO");
        bench.Connect(thru, "Output2", listener, "Audio");
        bench.Finish();
        bench.Engine().BindCaptureReplay(array);
        array->Resume();
    }
    std::vector<PinEvent> Delivered() const { return listener->EventsOn(CControlListener::kAudio); }

    ModuleBench bench{kRate, kBlock};
    CPolyModuleT<CModThru4>* array = nullptr;
    CModThru4* thru = nullptr;
    CMatrixStandIn* source = nullptr;
    CControlListener* listener = nullptr;
};

TEST(FeedbackDelay, OutputsShareTheInputBuffer)
{
    DelayRig rig;
    // This compares addresses, not samples. Because the buffer is shared, the Fill below reaches
    // the listener without any processing: frame 10 holds 0.01 x 10 = 0.1.
    EXPECT_EQ(ModuleBench::Buffer(rig.thru, "Output2"), rig.source->Samples());
    rig.source->Fill(0, kBlock, [](int i) { return 0.01f * float(i); });
    EXPECT_FLOAT_EQ(rig.listener->audio[10], 0.1f);
}

TEST(FeedbackDelay, EventsFollowOneBlockLateAtTheirOffsets)
{
    DelayRig rig;
    rig.source->armed = true;
    // block k: the matrix changes the input at frame 20; the second visit finds nothing to
    // deliver
    rig.bench.Process(0, kBlock);
    EXPECT_TRUE(rig.thru->IsActive());
    EXPECT_EQ(rig.Delivered().size(), 0u);
    // block k + 1: the first visit captures, the second delivers at the event's own offset
    rig.bench.Process(0, kBlock);
    const auto delivered = rig.Delivered();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].offset, 20);
    EXPECT_EQ(delivered[0].state, StateDynamic);
    EXPECT_FALSE(rig.thru->HasReplayEvents());
    EXPECT_EQ(rig.thru->GetEventCount(), 0);
    // The event has been delivered, but it takes one more block without events before the module
    // is expected to be idle.
    rig.bench.Process(0, kBlock);
    EXPECT_FALSE(rig.thru->IsActive());
}

TEST(FeedbackDelay, DeliveryKeepsEventsBeyondTheSlice)
{
    DelayRig rig;
    // Offset 100 lies beyond the 64 frames of one slice, so the first delivery must leave that
    // event waiting.
    rig.bench.QueueFloat(rig.thru, "Input2", 10, 0.f, StateDynamic);
    rig.bench.QueueFloat(rig.thru, "Input2", 100, 0.f, StateStatic);
    rig.thru->CaptureEvents();
    ASSERT_EQ(rig.thru->GetDelayedCount(), 2);
    // The slice 0..63 delivers the event at 10 only. After the position moves to 64, the slice
    // 64..127 delivers the other one, still with offset 100 and not 36, so offsets are not made
    // relative to the slice.
    rig.thru->SetPosition(0);
    rig.thru->ProcessEvents(0, 64);
    ASSERT_EQ(rig.Delivered().size(), 1u);
    EXPECT_EQ(rig.Delivered()[0].offset, 10);
    EXPECT_TRUE(rig.thru->HasReplayEvents());
    rig.thru->SetPosition(64);
    rig.thru->ProcessEvents(64, 64);
    ASSERT_EQ(rig.Delivered().size(), 2u);
    EXPECT_EQ(rig.Delivered()[1].offset, 100);
    EXPECT_EQ(rig.Delivered()[1].state, StateStatic);
    EXPECT_FALSE(rig.thru->HasReplayEvents());
    EXPECT_FALSE(rig.thru->IsActive());
}

}  // namespace
