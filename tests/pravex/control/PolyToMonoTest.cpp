/*
 * Checks how an array of 32 voice modules is reduced to one output: the voice switched on last
 * drives it, and an older one takes over when that voice ends. Events queued on a voice's instance
 * are forwarded to instance 0, which applies them in order while it renders, so the tests render
 * that instance alone. The output is compared frame by frame, and the listener shows which state
 * changes were passed on.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ControlListener.h"
#include "pravex/bench/ModuleBench.h"
#include "pravex/modules/CModPolyToMono.h"

namespace {

constexpr float kRate = 48000.f;
constexpr int kBlock = 64;

// A poly-to-mono array of 32 with test sources on the "Input" of voices 3, 5 and 7 and a
// listener on instance 0's output.
struct P2MRig {
    P2MRig()
    {
        array = bench.AddArray<CModPolyToMono>("P2MLFO1Rate", 32);
        array->CreateModules(32);
        head = array->GetInstance(0);
        // Only these three entries of inputs are set; the others stay null and must not be used by
        // a test.
        for (int v : {3, 5, 7}) {
            inputs[v] = bench.AddSource("Matrix");
            bench.Connect(inputs[v], "Output", array->GetInstance(v), "Input");
        }
        listener = bench.AddModule<CControlListener>("Listener");
        bench.Connect(head, "Output", listener, "Audio");
        bench.Finish();
        out = ModuleBench::Buffer(head, "Output");
    }
    // Queued on the voice's own instance, while OnOff goes straight to instance 0.
    void Voice(int v, int offset, int on) { bench.Queue(array->GetInstance(v), "VoiceOnOff", offset, on); }
    void OnOff(int offset, int on) { bench.Queue(head, "OnOff", offset, on); }
    void Block()
    {
        // Clearing first means that Sent reports the last block only, including nothing when that
        // block sent nothing.
        listener->ClearEvents();
        bench.RunSingle(head, 0, kBlock);
    }
    // True when out[from, to) all equal v.
    bool Holds(int from, int to, float v) const
    {
        // The comparison is exact, as static values are expected to be copied unchanged. An empty
        // range counts as true.
        for (int i = from; i < to; ++i)
            if (out[i] != v)
                return false;
        return true;
    }
    std::vector<PinEvent> Sent() const { return listener->EventsOn(CControlListener::kAudio); }

    ModuleBench bench{kRate, kBlock};
    CPolyModuleT<CModPolyToMono>* array = nullptr;
    CModPolyToMono* head = nullptr;
    CBenchSource* inputs[32] = {};
    CControlListener* listener = nullptr;
    float* out = nullptr;
};

TEST(PolyToMono, LatestActiveVoiceDrivesTheOutput)
{
    P2MRig rig;
    rig.inputs[3]->SetStatic(0, 0.3f);
    rig.inputs[7]->SetStatic(0, 0.7f);
    rig.OnOff(0, 1);
    rig.Voice(3, 0, 1);
    rig.Block();
    EXPECT_TRUE(rig.Holds(0, kBlock, 0.3f));
    EXPECT_EQ(rig.head->GetCurrentVoice(), 3);

    struct Step {
        int voice, on;
        float expected;
    };
    // Voice 3 is on from the start. Voice 7 takes over, and its end brings back 3. When both are
    // on, switching 3 on again makes it the newest, so its end brings back 7; when 7 ends too, no
    // voice is left and the output is 0.
    for (const Step& s : {Step{7, 1, 0.7f}, Step{7, 0, 0.3f}, Step{7, 1, 0.7f}, Step{3, 1, 0.3f},
                          Step{3, 0, 0.7f}, Step{7, 0, 0.f}}) {
        SCOPED_TRACE(testing::Message() << "voice " << s.voice << " on " << s.on);
        // The frames before the event at 10 must still carry the value the previous block ended
        // with.
        const float before = rig.out[kBlock - 1];
        rig.Voice(s.voice, 10, s.on);
        rig.Block();
        EXPECT_TRUE(rig.Holds(0, 10, before));
        EXPECT_TRUE(rig.Holds(10, kBlock, s.expected));
        const auto sent = rig.Sent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].offset, 10);
        EXPECT_EQ(sent[0].state, StateStatic);
        rig.Block();  // the held value reaches every frame
        EXPECT_TRUE(rig.Holds(0, kBlock, s.expected));
    }
    rig.Block();
    EXPECT_FALSE(rig.head->IsActive());
}

TEST(PolyToMono, OnOffZeroForcesZeroAndOneWaitsForTheNextEvent)
{
    P2MRig rig;
    rig.inputs[5]->SetStatic(0, 0.5f);
    rig.Voice(5, 0, 1);  // OnOff still 0
    rig.Block();
    EXPECT_TRUE(rig.Holds(0, kBlock, 0.f));
    // Switching on does not fetch the current voice's 0.5; the output stays at 0 until the next
    // event.
    rig.OnOff(0, 1);
    rig.Block();
    EXPECT_TRUE(rig.Holds(0, kBlock, 0.f));
    EXPECT_TRUE(rig.Sent().empty());
    rig.inputs[5]->SetStatic(4, 0.6f);  // the current voice's input
    rig.Block();
    EXPECT_TRUE(rig.Holds(4, kBlock, 0.6f));
    rig.Block();
    // Voice 5 is still on, yet the output drops to 0 from frame 8.
    rig.OnOff(8, 0);
    rig.Block();
    EXPECT_TRUE(rig.Holds(0, 8, 0.6f));
    EXPECT_TRUE(rig.Holds(8, kBlock, 0.f));
}

TEST(PolyToMono, FollowsTheCurrentVoiceOnlyFromDynamicToStatic)
{
    P2MRig rig;
    rig.inputs[3]->SetDynamic(0, [](int i) { return 0.01f * float(i); });
    rig.inputs[7]->SetStatic(0, 0.9f);
    rig.OnOff(0, 1);
    rig.Voice(7, 0, 1);
    // Both voices start at frame 0, so the order of queuing decides, and the ramp of voice 3 gives
    // 40 * 0.01 = 0.4 at frame 40.
    rig.Voice(3, 0, 1);  // newest
    rig.Block();
    EXPECT_EQ(rig.head->GetProcessState(), kStateRun);
    EXPECT_FLOAT_EQ(rig.out[40], 0.4f);

    rig.inputs[7]->SetStatic(0, 0.1f);  // not the current voice: no change
    // Fill changes the samples without an event. The output follows the buffer, 1 - 0.4 = 0.6, and
    // since it stays dynamic nothing is sent on.
    rig.inputs[3]->Fill(0, kBlock, [](int i) { return 1.f - 0.01f * float(i); });
    rig.Block();
    EXPECT_FLOAT_EQ(rig.out[40], 0.6f);
    EXPECT_TRUE(rig.Sent().empty());

    // The first 20 frames still come from the falling ramp, so frame 10 is 0.9.
    rig.inputs[3]->SetStatic(20, 0.3f);
    rig.Block();
    EXPECT_FLOAT_EQ(rig.out[10], 0.9f);
    EXPECT_TRUE(rig.Holds(20, kBlock, 0.3f));
    ASSERT_EQ(rig.Sent().size(), 1u);
    EXPECT_EQ(rig.Sent()[0].state, StateStatic);
    // The input is already static at this value, so the repeated event is not passed on.
    rig.inputs[3]->SetStatic(30, 0.3f);
    rig.Block();
    EXPECT_TRUE(rig.Sent().empty());
}

TEST(PolyToMono, ForwardedListOrdersByOffsetThenPinAndNeverOverflows)
{
    P2MRig rig;
    rig.inputs[5]->SetStatic(0, 0.5f);
    // "VoiceOnOff" of voice 5 queued before "OnOff" at the same offset: "OnOff" applies first
    rig.Voice(5, 12, 1);
    rig.OnOff(12, 1);
    EXPECT_EQ(rig.head->GetForwardedCount(), 3);  // with the input event at frame 0
    // The voice's event was moved to instance 0's list, not copied.
    EXPECT_EQ(rig.array->GetInstance(5)->GetEventCount(), 0);
    rig.Block();
    // Had the voice been applied first, it would have met OnOff at 0 and the output would have
    // waited for a later event. The 0.5 from frame 12 shows that the pin order decides.
    EXPECT_TRUE(rig.Holds(12, kBlock, 0.5f));

    // a flood: the list stays at its capacity and the latest value wins
    for (int i = 0; i < 400; ++i)
        rig.Voice(i % 32, (i / 32) % kBlock, 1);
    // The loop queues 400 events over all 32 voices at frames 0 to 12, more than the list keeps.
    EXPECT_EQ(rig.head->GetForwardedCount(), CModPolyToMono::kForwardCapacity);
    rig.Block();
    // One block empties the list completely, so nothing carries over into the next.
    EXPECT_EQ(rig.head->GetForwardedCount(), 0);
}

}  // namespace
