/*
 * Tests a polyphonic array of modules: which instances a pass renders, from which frame, and how
 * arrays are wired together. Starting an instance or queuing an event for it puts it on a pending
 * list; Process takes that list over as the active one, renders each entry over the given slice,
 * and leaves changes made meanwhile to the next pass. The counting module adds up the frames it
 * renders in run, so the total shows exactly where an event took effect.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pravex/bench/ModuleBench.h"
#include "pravex/modules/CModAdd.h"
#include "pravex/modules/CPolyModuleT.h"

namespace {

constexpr int kBlock = 32;
constexpr int kVoices = 32;

// Counts its renders; stays in run once started.
class CCounter : public CModule {
public:
    // Activate and Deactivate pass this pointer on; it ties an instance to the array whose lists
    // the tests read.
    void SetOwner(CPolyModuleT<CCounter>* owner) { m_owner = owner; }
    void Activate() override { PolyActivate(m_owner, this); }
    void Deactivate() override { PolyDeactivate(m_owner, this); }
    void Resume() override { ++resumes; }
    // The pins point straight at the fields, so an event on pin 0 writes mode and a connection to
    // pin 1 sets in. False marks an index without a pin.
    bool GetPinProperties(int index, PinProperties* out) override
    {
        if (index == 0) {
            *out = {&mode, kPinInput, kPinInt, "Mode", 0, 0};
            return true;
        }
        if (index == 1) {
            *out = {&in, kPinInput, kPinAudio, "In", 0, 0};
            return true;
        }
        return false;
    }
    // Copies the mode into the state directly, without SetProcessState, so an event changes the
    // state without activating or deactivating the instance by itself.
    void OnPinChanged(CPin*) override { m_processState = mode; }
    void ProcessEvents(int start, int frames) { ProcessEventsOf(*this, start, frames); }
    void RenderState(int start, int frames)
    {
        // Frames passed while idle are not counted.
        if (m_processState == kStateRun)
            rendered += frames;
        // The two hooks change the lists in the middle of a pass. Waking repeats at each render
        // until the test clears the pointer, while sleeping happens once; either may name the
        // module itself.
        if (wakeOnRender)
            wakeOnRender->SetProcessState(kStateRun);
        if (sleepOnRender) {
            sleepOnRender->Deactivate();
            sleepOnRender = nullptr;
        }
    }
    int32_t mode = 0;
    float* in = nullptr;
    int rendered = 0;
    int resumes = 0;
    CModule* wakeOnRender = nullptr;
    CModule* sleepOnRender = nullptr;

private:
    CPolyModuleT<CCounter>* m_owner = nullptr;
};

struct Voices {
    Voices() : bench(48000.f, kBlock)
    {
        array = bench.AddArray<CCounter>("Voice", kVoices);
        array->CreateModules(kVoices);
    }
    // Keeps the list's own order, unsorted, because one test checks how a removal reorders it.
    std::vector<int> ActiveIds() const
    {
        std::vector<int> ids;
        for (int k = 0; k < array->GetActiveCount(); ++k)
            ids.push_back(array->GetActive(k)->GetId());
        return ids;
    }
    ModuleBench bench;
    CPolyModuleT<CCounter>* array;
};

TEST(PolyModuleT, CreatesNamedIdleInstances)
{
    Voices v;
    EXPECT_EQ(v.array->GetCount(), kVoices);
    EXPECT_STREQ(v.array->GetModule(0)->GetName(), "Voice 0");
    EXPECT_STREQ(v.array->GetModule(31)->GetName(), "Voice 31");
    for (int i = 0; i < kVoices; ++i) {
        ASSERT_EQ(v.array->GetModule(i)->GetId(), i);
        ASSERT_FALSE(v.array->GetModule(i)->IsActive());
    }
    v.array->Process(0, kBlock);
    EXPECT_EQ(v.array->GetActiveCount(), 0);
    EXPECT_FALSE(v.array->IsDirty());
    // Resume reaches idle instances too: number 17 was never activated.
    v.array->Resume();
    EXPECT_EQ(v.array->GetInstance(17)->resumes, 1);
}

TEST(PolyModuleT, RendersOnlyTheActiveVoices)
{
    Voices v;
    const int active[] = {0, 5, 6, 31};
    // Queuing alone is enough to get an instance rendered; nothing here starts it directly. At
    // frame 0 the event makes the whole first block count, and the state then lasts, giving 3 * 32
    // = 96 frames.
    for (int id : active)
        v.bench.Queue(v.array->GetInstance(id), "Mode", 0, kStateRun);
    for (int block = 0; block < 3; ++block)
        v.array->Process(0, kBlock);
    for (int i = 0; i < kVoices; ++i) {
        const bool on = i == 0 || i == 5 || i == 6 || i == 31;
        EXPECT_EQ(v.array->GetInstance(i)->rendered, on ? 3 * kBlock : 0) << "voice " << i;
    }
}

TEST(PolyModuleT, ActivationListsFollowTheProtocol)
{
    Voices v;
    auto* a = v.array;
    a->GetInstance(3)->SetProcessState(kStateRun);
    a->GetInstance(7)->SetProcessState(kStateRun);
    a->GetInstance(9)->SetProcessState(kStateRun);
    a->GetInstance(9)->SetProcessState(kStateRun);  // twice: listed once
    EXPECT_EQ(a->GetPendingCount(), 3);
    // The pending list is 3, 7, 9. Removing 3 moves the last entry into its place, which leaves 9,
    // 7.
    a->GetInstance(3)->Deactivate();
    a->GetInstance(4)->Deactivate();  // not active: nothing
    EXPECT_EQ(a->GetPendingCount(), 2);
    a->Process(0, kBlock);
    EXPECT_EQ(v.ActiveIds(), (std::vector<int>{9, 7})) << "the last entry took the removed place";
    EXPECT_FALSE(a->IsDirty());
}

TEST(PolyModuleT, ChangesDuringAPassTakeEffectAtTheNext)
{
    Voices v;
    auto* a = v.array;
    auto* first = a->GetInstance(1);
    auto* woken = a->GetInstance(2);
    first->SetProcessState(kStateRun);
    first->wakeOnRender = woken;
    // The module puts itself to sleep while it is being rendered, the hardest case for the list
    // being walked.
    first->sleepOnRender = first;
    a->Process(0, kBlock);
    EXPECT_EQ(first->rendered, kBlock) << "deactivated during the pass: still rendered";
    EXPECT_EQ(woken->rendered, 0) << "activated during the pass: not rendered yet";
    first->wakeOnRender = nullptr;
    a->Process(0, kBlock);
    // The total is cumulative, so an unchanged 32 means no frame was rendered in the second pass.
    EXPECT_EQ(first->rendered, kBlock) << "gone from the next pass";
    EXPECT_EQ(woken->rendered, kBlock);
}

TEST(PolyModuleT, QueuedEventsRenderEvenAnIdleInstanceThenDeactivate)
{
    Voices v;
    auto* m = v.array->GetInstance(4);
    // The event sets idle on an idle instance, so it changes nothing audible; it only has to be
    // consumed, after which the instance must not stay active.
    v.bench.Queue(m, "Mode", 10, kStateIdle);
    v.array->Process(0, kBlock);
    EXPECT_EQ(m->GetEventCount(), 0);
    EXPECT_FALSE(m->IsActive());
    // A deactivation during a pass shows in the active list only at the next one, hence the second
    // call before the count is read.
    v.array->Process(0, kBlock);
    EXPECT_EQ(v.array->GetActiveCount(), 0);
}

TEST(PolyModuleT, AnEventBeforeTheSliceIsAppliedAtItsFirstFrame)
{
    Voices v;
    auto* m = v.array->GetInstance(8);
    v.bench.Queue(m, "Mode", 4, kStateRun);
    v.array->Process(16, 16);  // slice [16, 32), event at 4: renders [16, 32), nothing before
    EXPECT_EQ(m->rendered, 16);
    EXPECT_EQ(m->GetPosition(), 16);
}

TEST(PolyModuleT, AnEventAfterTheSliceWaitsForTheSliceThatHoldsIt)
{
    Voices v;
    auto* m = v.array->GetInstance(8);
    v.bench.Queue(m, "Mode", 20, kStateRun);
    // The slice is [0, 16) and the event is at 20, so it stays queued. The instance remains active
    // although idle, or the next slice would skip it and the event would never be applied.
    v.array->Process(0, 16);
    EXPECT_EQ(m->rendered, 0) << "applied before its frame";
    EXPECT_EQ(m->GetEventCount(), 1);
    EXPECT_TRUE(m->IsActive());
    v.array->Process(16, 16);  // renders [20, 32)
    // From frame 20 to the slice's end at 32 is 12 frames.
    EXPECT_EQ(m->rendered, 12);
    EXPECT_EQ(m->GetEventCount(), 0);
}

TEST(PolyModuleT, AnEventPastTheBlockIsAppliedAtItsFrameOfTheNextBlock)
{
    Voices v;
    auto* m = v.array->GetInstance(8);
    // Frame 35 of this block is frame 3 of the next one, which leaves 32 - 3 = 29 frames to render
    // there.
    v.bench.Queue(m, "Mode", kBlock + 3, kStateRun);
    v.array->Process(0, kBlock);
    EXPECT_EQ(m->rendered, 0) << "applied in the block before its frame";
    // An idle instance that keeps an event is rendered in the next block all the same.
    v.array->Process(0, kBlock);
    EXPECT_EQ(m->rendered, kBlock - 3);
    EXPECT_EQ(m->GetEventCount(), 0);
}

TEST(PolyModuleT, ConnectWiresVoiceToVoiceAndFansOut)
{
    ModuleBench bench(48000.f, kBlock);
    auto* src = bench.AddSource();
    auto* adds = bench.AddArray<CModAdd>("Add", kVoices);
    adds->CreateModules(kVoices);
    auto* counters = bench.AddArray<CCounter>("Counter", kVoices);
    counters->CreateModules(kVoices);
    // One source feeds every instance's input, so its output pin ends up with 32 links.
    EXPECT_TRUE(adds->ConnectFromModule(src, "Output", "Input1"));
    EXPECT_EQ(src->GetPin(CBenchSource::kOutput)->GetLinkCount(), kVoices);
    // Array to array pairs instances by index. A pin name that doesn't exist makes the call return
    // false.
    EXPECT_TRUE(adds->Connect("Output", counters, "In"));
    EXPECT_FALSE(adds->Connect("Out", counters, "In"));
    for (int i = 0; i < kVoices; ++i) {
        // A connected input takes the address of the output's buffer, so comparing pointers proves
        // the wiring without rendering.
        ASSERT_EQ(adds->GetModule(i)->GetPin(CModAdd::kInput1)->GetBuffer(), src->Samples());
        ASSERT_EQ(counters->GetInstance(i)->in,
                  adds->GetModule(i)->GetPin(CModAdd::kOutput)->GetBuffer());
    }
    // Separate buffers rule out that all counters were wired to one adder.
    EXPECT_NE(counters->GetInstance(0)->in, counters->GetInstance(1)->in);
}

}  // namespace
