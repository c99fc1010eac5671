#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "pravex/bench/ModuleBench.h"
#include "pravex/modules/CPolyModuleT.h"
#include "pravex/shell/CSynthEngine.h"
#include "pravex/shell/ProbeModule.h"

namespace {

// Null except while a test records, so passes run outside that window add nothing. It points at a
// local vector of the test and must go back to null before that vector is gone.
std::vector<std::string>* g_trace = nullptr;

// Records its name whenever it is rendered; lives alone or in an array.
class CTracer : public CModule {
public:
    void SetOwner(CPolyModuleT<CTracer>* owner) { m_owner = owner; }
    // m_owner stays null unless SetOwner is called, and the builder never calls it for tracers it
    // adds alone, so the same override then hands PolyActivate a null owner.
    void Activate() override { PolyActivate(m_owner, this); }
    void Deactivate() override { PolyDeactivate(m_owner, this); }
    void Resume() override { ++resumes; }
    void OnMidiEvent(int offset, uint32_t word) override { midi.push_back(word); }
    // The properties carry addresses of this object's own fields, so what is written through a
    // pin's variable lands in value, left or right. Any index outside 0 to 2 returns false and
    // leaves out untouched.
    bool GetPinProperties(int index, PinProperties* out) override
    {
        if (index == 0) {
            *out = {&value, kPinInput, kPinFloat, "Input1", 0, 0};
            return true;
        }
        if (index == 1) {
            *out = {&left, kPinInput, kPinAudio, "InputL", 0, 0};
            return true;
        }
        if (index == 2) {
            *out = {&right, kPinInput, kPinAudio, "InputR", 0, 0};
            return true;
        }
        return false;
    }
    void ProcessEvents(int start, int frames) { ProcessEventsOf(*this, start, frames); }
    // Forwards to ProcessRun, so a render leaves the same trace entry whichever of the two is
    // called.
    void RenderState(int start, int frames) { ProcessRun(start, frames); }
    void ProcessRun(int start, int frames)
    {
        // Only a tracer in kStateRun leaves an entry. The builder sets one instance per array
        // running, which is why a whole array adds a single line to the trace.
        if (g_trace && m_processState == kStateRun)
            g_trace->push_back(m_name);
    }

    float value = 0.f;
    float* left = nullptr;
    float* right = nullptr;
    int resumes = 0;
    std::vector<uint32_t> midi;

private:
    CPolyModuleT<CTracer>* m_owner = nullptr;
};

// The output sink: audio inputs "InputL" (pin 0) and "InputR" (pin 1).
class CSink : public CModule {
public:
    bool GetPinProperties(int index, PinProperties* out) override
    {
        if (index == 0) {
            *out = {&left, kPinInput, kPinAudio, "InputL", 0, 0};
            return true;
        }
        if (index == 1) {
            *out = {&right, kPinInput, kPinAudio, "InputR", 0, 0};
            return true;
        }
        return false;
    }
    float* left = nullptr;
    float* right = nullptr;
};

// A feedback-delay stand-in: captures its queued events and replays them a pass later.
class CReplayer : public CModule {
public:
    void SetOwner(CPolyModuleT<CReplayer>* owner) { m_owner = owner; }
    void Activate() override { PolyActivate(m_owner, this); }
    void Deactivate() override { PolyDeactivate(m_owner, this); }
    // Dropping the store here keeps events captured before a resume from being replayed after it.
    void Resume() override
    {
        phase = true;
        store.clear();
    }
    bool GetPinProperties(int index, PinProperties* out) override
    {
        if (index == 0) {
            *out = {&value, kPinInput, kPinFloat, "Input1", 0, 0};
            return true;
        }
        return false;
    }
    // m_position is the value ProcessEvents sets just before it applies an event, so the log shows
    // the offset the event was queued with, not the slice in which it was replayed.
    void OnPinChanged(CPin* pin) override { applied.push_back({m_position, value}); }
    bool GetReplayPhase() const { return phase; }
    void SetReplayPhase(bool p) { phase = p; }
    // Follows the queue as a linked list from m_eventHead, so the store receives the events in
    // list order whatever slots they occupy. The records are copied before ClearEvents empties the
    // queue. The store is appended to, so a second capture with no replay between would add to the
    // first.
    void CaptureEvents()
    {
        int r = m_eventHead;
        for (int k = 0; k < m_eventCount; ++k) {
            store.push_back(m_events[size_t(r)]);
            r = m_events[size_t(r)].next;
        }
        ClearEvents();
    }
    bool HasReplayEvents() const { return !store.empty(); }
    // Ignores the slice it is given and applies the whole store at the original offsets.
    // m_position has to be set before ApplyEvent because OnPinChanged reads it. Emptying the store
    // makes each captured event apply once, and Deactivate leaves the instance idle until
    // something activates it again.
    void ProcessEvents(int start, int frames)
    {
        for (const PinEvent& e : store) {
            m_position = e.offset;
            ApplyEvent(e);
        }
        store.clear();
        Deactivate();
    }
    void RenderState(int, int) {}

    struct Applied {
        int position;
        float value;
    };
    // Nothing in this class branches on the phase; it is kept here for callers of GetReplayPhase
    // and SetReplayPhase, and Resume sets it back to true.
    bool phase = true;
    float value = 0.f;
    std::vector<PinEvent> store;
    std::vector<Applied> applied;

private:
    CPolyModuleT<CReplayer>* m_owner = nullptr;
};

// Builds a graph where every node of the order is a tracer (arrays of one active instance).
class CTraceBuilder : public IPatchBuilder {
public:
    void Build(CSynthEngine& engine) override
    {
        ++builds;
        // The old entries point into the previous graph, so both lists start empty at each build.
        singles.clear();
        arrays.clear();
        for (int n = 0; n < kNodeCount; ++n) {
            const auto node = EngineNode(n);
            // Both feedback nodes are served by the one replayer array bound after the loop, so
            // neither gets a tracer.
            if (node == kNodeFdbkDelayIn || node == kNodeFdbkDelayOut)
                continue;
            // The ranges compare enum values and include both ends, so they depend on the
            // declaration order of EngineNode. A node inserted inside a range becomes a single
            // module here.
            const bool single = node == kNodeArp || node == kNodeLFOSync ||
                                (node >= kNodeP2MLFO1Rate && node <= kNodeP2MDistAmount) ||
                                (node >= kNodeDistortion && node <= kNodeVUMeter);
            if (single) {
                auto* m = engine.AddModule(std::make_unique<CTracer>());
                // The node number serves as the id, so the module's name becomes the node name, a
                // space and n, which is the text the trace test expects.
                m->Initialize(&engine, n, EngineNodeName(node));
                // LFOSync is set running below like the others, so if the engine did render it, an
                // extra trace entry would show that.
                if (node == kNodeLFOSync)
                    engine.BindEventsOnly(node, m);
                else
                    engine.BindSingle(node, m);
                m->SetProcessState(kStateRun);
                // The list fills in node order, and other code picks from it by position: 0 as the
                // arpeggiator, 1 for the effect slots, 2 as the voice manager and the last as the
                // meter. A new single node early in the order would shift these.
                singles.push_back(m);
            } else {
                // The knob array needs 246 instances because the tempo goes to instance 245, its
                // last valid index. The other arrays have two, and instance 1 is the running one.
                auto* a = engine.AddArray(std::make_unique<CPolyModuleT<CTracer>>(n == kNodeKnob ? 246 : 2));
                a->Initialize(&engine, EngineNodeName(node));
                a->CreateModules(a->GetCapacity());
                if (node == kNodeModMatrix)
                    engine.BindRunOnlyArray(node, a);
                else
                    engine.BindArray(node, a);
                a->GetInstance(n == kNodeKnob ? 245 : 1)->SetProcessState(kStateRun);
                arrays.push_back(a);
                if (node == kNodeKnob)
                    knobs = a;
            }
        }
        fdbk = engine.AddArray(std::make_unique<CPolyModuleT<CReplayer>>(2));
        fdbk->Initialize(&engine, "m_pFdbkDelay");
        fdbk->CreateModules(2);
        engine.BindCaptureReplay(fdbk);

        auto& refs = engine.Refs();
        refs.knobs = knobs;
        refs.fdbkDelay = fdbk;
        refs.arp = singles[0];
        refs.output = engine.AddModule(std::make_unique<CSink>());
        refs.output->Initialize(&engine, 1, "Output");
        refs.vuMeter = singles.back();
        // The clear callbacks capture nothing and so cannot reach this builder object; they record
        // in its static members instead.
        refs.vuMeterClear = [](CModule* m, bool silence) { ++meterClears; };
        for (int i = 0; i < CSynthEngine::kClearCount; ++i) {
            // Every slot holds the same tracer, so the slots are told apart only by how many
            // callbacks arrive: one full clear adds kClearCount entries.
            refs.effects[i] = singles[1];
            refs.effectClear[i] = [](CModule*, bool silence) {
                effectClears.push_back(silence);
            };
        }
        // the output module's inputs read buffers of their own, as the compressor's would be
        auto* out = engine.AddModule(std::make_unique<CProbe>());
        out->Initialize(&engine, 0, "Comp");
        // One output feeds both inputs, so the engine's left and right output pointers end up
        // equal.
        out->Connect("Out", refs.output, "InputL");
        out->Connect("Out", refs.output, "InputR");
        compressor = out;
    }

    int builds = 0;
    std::vector<CTracer*> singles;
    std::vector<CPolyModuleT<CTracer>*> arrays;
    CPolyModuleT<CTracer>* knobs = nullptr;
    CPolyModuleT<CReplayer>* fdbk = nullptr;
    CProbe* compressor = nullptr;
    static inline int meterClears = 0;
    static inline std::vector<bool> effectClears;
};

struct EngineFixture {
    EngineFixture() : engine(&host)
    {
        builder.singles.clear();
        // Static members outlive the fixture, so counts left by an earlier test are zeroed here.
        CTraceBuilder::meterClears = 0;
        CTraceBuilder::effectClears.clear();
        engine.SetPatchBuilder(&builder);
    }
    // The engine is given pointers to the host and the builder. Declaring it last means both are
    // constructed before it and destroyed after it.
    CBenchHost host;
    CTraceBuilder builder;
    CSynthEngine engine;
};

TEST(SynthEngine, ProcessRunsEveryNodeOnceInTheFixedOrder)
{
    EngineFixture f;
    f.engine.Resume(44100.f, 64);
    std::vector<std::string> trace;
    // Recording starts after Resume, so the trace holds one Process call and nothing from the
    // build.
    g_trace = &trace;
    f.engine.Process(0, 64);
    g_trace = nullptr;

    std::vector<std::string> expected;
    for (int n = 0; n < kNodeCount; ++n) {
        const auto node = EngineNode(n);
        if (node == kNodeFdbkDelayIn || node == kNodeFdbkDelayOut || node == kNodeLFOSync)
            continue;  // the feedback array renders nothing; LFOSync is never rendered
        // The same grouping as in CTraceBuilder::Build, without LFOSync, which was skipped above.
        // The two conditions have to change together.
        const bool array = !(node == kNodeArp ||
                             (node >= kNodeP2MLFO1Rate && node <= kNodeP2MDistAmount) ||
                             (node >= kNodeDistortion && node <= kNodeVUMeter));
        // The id is that of the one running module: 245 for the knobs, 1 for any other array, and
        // the node number for a single module.
        const int id = node == kNodeKnob ? 245 : (array ? 1 : n);
        expected.push_back(std::string(EngineNodeName(node)) + " " + std::to_string(id));
    }
    EXPECT_EQ(trace, expected);
}

TEST(SynthEngine, ResumeRebuildsOnlyForANewRateOrBlock)
{
    EngineFixture f;
    struct Step {
        float rate;
        int block;
        int builds;
        int engineBlock;
    };
    // The block is limited to 1..128 before it is compared with the current one. A request for 512
    // gives 128 and rebuilds, 4096 also gives 128 and so keeps the count at 3, and 0 becomes 1 and
    // rebuilds again.
    const Step steps[] = {
        {44100.f, 64, 1, 64},  {44100.f, 64, 1, 64},   {48000.f, 64, 2, 64},
        {48000.f, 512, 3, 128}, {48000.f, 4096, 3, 128}, {48000.f, 0, 4, 1},
    };
    for (const Step& s : steps) {
        f.engine.Resume(s.rate, s.block);
        EXPECT_EQ(f.builder.builds, s.builds) << s.rate << " Hz, block " << s.block;
        EXPECT_EQ(f.engine.getBlockSize(), s.engineBlock);
        float *left, *right;
        f.engine.GetOutputBuffers(&left, &right);
        ASSERT_NE(left, nullptr);
        EXPECT_EQ(left, right);
        EXPECT_NE(left, f.engine.GetSharedBuffer());
    }
}

TEST(SynthEngine, ResumeWithSameSettingsStillResumesModules)
{
    EngineFixture f;
    f.engine.Resume(44100.f, 64);
    // Instance 3 is not the one the builder set running, so this also shows that a resume reaches
    // the array's other instances.
    auto* knob = f.builder.knobs->GetInstance(3);
    const int before = knob->resumes;
    // Set by hand to the value Resume does not leave, so finding it true afterwards proves that
    // the replayer was resumed.
    f.builder.fdbk->GetInstance(0)->phase = false;
    f.engine.Resume(44100.f, 64);
    EXPECT_EQ(f.builder.builds, 1);
    EXPECT_EQ(knob->resumes, before + 1);
    EXPECT_TRUE(f.builder.fdbk->GetInstance(0)->phase) << "feedback array resumed";
}

TEST(SynthEngine, SetTempoQueuesOnKnob245OnlyOnChange)
{
    EngineFixture f;
    f.engine.Resume(44100.f, 64);
    auto* tempoKnob = f.builder.knobs->GetInstance(245);
    struct Step {
        float bpm;
        float stored;
        int queued;  // events on knob 245 after the step
    };
    // Zero, negative and NaN tempos fall back to 120. The 0 queues an event because 90 was stored;
    // -5 and NaN do not, as 120 is already there. 5000 is limited to 999 and 0.5 to 1.
    const Step steps[] = {{120.f, 120.f, 1}, {120.f, 120.f, 1}, {90.f, 90.f, 2},
                          {0.f, 120.f, 3},  {-5.f, 120.f, 3}, {NAN, 120.f, 3},
                          {5000.f, 999.f, 4}, {0.5f, 1.f, 5}};
    int offset = 0;
    for (const Step& s : steps) {
        // Each call uses a new offset, because a second event at the same offset and pin
        // overwrites the first and the count would not rise.
        f.engine.SetTempo(offset++, s.bpm);
        EXPECT_EQ(f.engine.GetTempo(), s.stored) << "bpm " << s.bpm;
        EXPECT_EQ(tempoKnob->GetEventCount(), s.queued) << "bpm " << s.bpm;
    }
    f.engine.Resume(48000.f, 64);  // rebuild: the first SetTempo queues even the old tempo
    // The last step stored 1, so this tempo is unchanged, yet the rebuilt knob has not received
    // it. The knob is fetched again below because tempoKnob belongs to the earlier graph.
    f.engine.SetTempo(0, 1.f);
    EXPECT_EQ(f.builder.knobs->GetInstance(245)->GetEventCount(), 1);
}

TEST(SynthEngine, ResetBeforeTheFirstResumeDoesNothing)
{
    EngineFixture f;
    // The builder is registered but has not run, so there is nothing to release, clear or render.
    // IsBuilt staying false shows that none of these calls starts a build.
    f.engine.Reset();
    f.engine.ClearEffects(true);
    f.engine.Process(0, 64);
    EXPECT_FALSE(f.engine.IsBuilt());
    EXPECT_TRUE(CTraceBuilder::effectClears.empty());
    EXPECT_TRUE(f.host.messages.empty());
}

TEST(SynthEngine, ResetReleasesNotesClearsEffectsAndSilencesTheOutput)
{
    EngineFixture f;
    f.engine.Resume(44100.f, 32);
    f.engine.GetNoteLog().AddNote(60, 100);
    f.engine.GetNoteLog().AddNote(64, 90);
    float *left, *right;
    f.engine.GetOutputBuffers(&left, &right);
    // Non-zero samples make sure that the zeros found later were written by Reset.
    for (int i = 0; i < 32; ++i)
        left[i] = 0.5f;
    f.engine.Reset();
    EXPECT_EQ(f.engine.GetNoteLog().GetCount(), 0);
    auto* arp = f.builder.singles[0];
    // The status is in the low byte and the note in the next, so note 60 gives 0x80 + 0x3C00 =
    // 0x3C80, a note-off with velocity 0. The notes are released oldest first.
    EXPECT_EQ(arp->midi, (std::vector<uint32_t>{0x80 + 60 * 256, 0x80 + 64 * 256}));
    ASSERT_EQ(f.host.messages.size(), 2u);
    EXPECT_EQ(f.host.messages[0].code, 5);
    EXPECT_EQ(f.host.messages[0].intValue, 60);
    EXPECT_EQ(CTraceBuilder::effectClears, std::vector<bool>(5, true));
    EXPECT_EQ(CTraceBuilder::meterClears, 1);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(left[i], 0.f);

    // The callbacks append, so the five entries from Reset have to go before the next five are
    // compared.
    CTraceBuilder::effectClears.clear();
    f.engine.ClearEffects(false);
    EXPECT_EQ(CTraceBuilder::effectClears, std::vector<bool>(5, false));
}

// Events the feedback array receives in the slice that ends a block reach it again at the first
// pass of the next block, at the same offsets; the first activation after Resume is one pass late.
TEST(SynthEngine, FeedbackArrayReplaysCapturedEventsOneBlockLater)
{
    EngineFixture f;
    f.engine.Resume(44100.f, 64);
    auto* thru = f.builder.fdbk->GetInstance(0);
    // Steady state: drive whole blocks and queue one event per block on the matrix's side.
    f.engine.Process(0, 64);  // flips the fresh phase once
    thru->QueueEvent(17, StateStatic, 0, 0.5f, 0);
    f.engine.Process(0, 64);  // captured at the last pass of this block
    EXPECT_TRUE(thru->applied.empty());
    EXPECT_EQ(thru->store.size(), 1u);
    f.engine.Process(0, 32);  // first pass of the next block replays it
    ASSERT_EQ(thru->applied.size(), 1u);
    EXPECT_EQ(thru->applied[0].position, 17);
    EXPECT_EQ(thru->applied[0].value, 0.5f);
    EXPECT_FALSE(thru->IsActive());

    // Queued outside the matrix's place in the order, the phase is off by one pass: a slice
    // that does not end the block captures nothing, the block's end captures and replays.
    thru->QueueEvent(5, StateStatic, 0, 0.25f, 0);
    // This slice covers frames 32 to 47 and stops short of 64; the next one, 48 to 63, is the one
    // that ends the block.
    f.engine.Process(32, 16);
    EXPECT_TRUE(thru->store.empty());
    EXPECT_EQ(thru->applied.size(), 1u);
    f.engine.Process(48, 16);
    ASSERT_EQ(thru->applied.size(), 2u);
    EXPECT_EQ(thru->applied[1].position, 5);
}

TEST(SynthEngine, ProcessNeverRunsPastTheBlock)
{
    EngineFixture f;
    f.engine.Resume(44100.f, 16);
    CProbe* probe = f.builder.compressor;
    // Takes the tracer's place at this node, so the probe's render list shows the slice the engine
    // really passed on.
    f.engine.BindSingle(kNodeCompressor, probe);
    probe->SetProcessState(kStateRun);
    struct Case {
        int start, frames, renderedStart, renderedFrames;
    };
    // Start 8 with 100 frames is cut to the 8 that remain of 16. Start -4 is moved to 0 but keeps
    // its 8 frames: the range shifts and is not trimmed to 4.
    const Case cases[] = {{8, 100, 8, 8}, {-4, 8, 0, 8}, {0, 16, 0, 16}};
    for (const Case& c : cases) {
        f.engine.Process(c.start, c.frames);
        ASSERT_FALSE(probe->renders.empty());
        EXPECT_EQ(probe->renders.back().start, c.renderedStart);
        EXPECT_EQ(probe->renders.back().frames, c.renderedFrames);
    }
}

TEST(SynthEngine, NotifyHostAndVoiceManagerReachTheirReceivers)
{
    EngineFixture f;
    f.engine.Resume(44100.f, 16);
    int used = 3, maximum = 16;
    f.engine.NotifyHost(2, &used, &maximum);
    float level = 0.5f;
    f.engine.NotifyHost(3, &level, nullptr);
    ASSERT_EQ(f.host.messages.size(), 2u);
    EXPECT_EQ(f.host.messages[0].intValue, 3);
    EXPECT_EQ(f.host.messages[1].floatValue, 0.5f);
    auto* vm = f.builder.singles[2];
    // The builder leaves voiceMan alone, so the test picks a tracer for the role; its midi list
    // then shows the word arriving unchanged.
    f.engine.Refs().voiceMan = vm;
    f.engine.SendToVoiceManager(4, 0x403C90u);
    EXPECT_EQ(vm->midi, std::vector<uint32_t>{0x403C90u});
}

}  // namespace
