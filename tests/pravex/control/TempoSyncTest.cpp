/*
 * Checks how a knob value from 0 to 1 becomes a time, a frequency or a pitch-like value, either
 * from a table of note lengths or from an exponential curve that may follow the tempo. A rig wires
 * test sources to one module instance, renders in blocks and reads the output buffer directly,
 * while a listener counts the events sent. The later tests depend on the module having settled
 * first, which takes further blocks after the inputs are set. They then check that a change takes
 * effect from its own frame and that an unchanged result sends nothing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ControlListener.h"
#include "pravex/bench/ModuleBench.h"
#include "pravex/modules/CModTempoSync.h"

namespace {

constexpr float kRate = 48000.f;
constexpr int kBlock = 64;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// One tempo-sync instance fed by test sources for every input, with a listener on its output.
struct SyncRig {
    explicit SyncRig(int mode)
    {
        array = bench.AddArray<CModTempoSync>("Porta", 6);
        array->CreateModules(6);
        sync = array->GetInstance(0);
        sync->SetMode(mode);
        value = bench.AddSource("Value");
        tempo = bench.AddSource("Tempo");
        flags = bench.AddSource("Flags");
        bench.Connect(value, "Output", sync, "Value");
        bench.Connect(tempo, "Output", sync, "Tempo");
        bench.Connect(flags, "OutputInt", sync, "Sync");
        listener = bench.AddModule<CControlListener>("Listener");
        bench.Connect(sync, "Output", listener, "Audio");
        bench.Finish();
        out = ModuleBench::Buffer(sync, "Output");
    }
    // Sets the inputs at frame 0 and renders one block.
    void Set(float v, float bpm, int synced, int free)
    {
        // The value is set last, so the tempo and both switches are already in place when it
        // arrives.
        tempo->SetStatic(0, bpm);
        flags->SetInt(0, synced);
        bench.Queue(sync, "Free", 0, free);
        value->SetStatic(0, v);
        Block();
    }
    // The whole array is rendered, though only instance 0 has its inputs connected and its output
    // read.
    void Block() { bench.RunArray(array, 0, kBlock); }

    ModuleBench bench{kRate, kBlock};
    CPolyModuleT<CModTempoSync>* array = nullptr;
    CModTempoSync* sync = nullptr;
    CBenchSource* value = nullptr;
    CBenchSource* tempo = nullptr;
    CBenchSource* flags = nullptr;
    CControlListener* listener = nullptr;
    float* out = nullptr;
};

TEST(TempoSync, ConvertsNoteValuesAndFreeRates)
{
    struct Case {
        int mode;
        float v, bpm;
        int synced, free;
        float expected, tol;
    };
    // Worked through for v = 16/35: k = trunc(16.5) = 16, which is one beat. At 120 that is 60/120
    // = 0.5 seconds in mode 0 and 1/0.5 = 2 hertz in mode 1. Mode 2 gives (log2(2/440) + 5) x 0.1
    // = -0.278.
    const Case cases[] = {
        // synced: k = trunc(35 v + 0.5)
        {0, 16.f / 35.f, 120.f, 1, 0, 0.5f, 1e-6f},         // "1/4", one beat
        {1, 16.f / 35.f, 120.f, 1, 0, 2.f, 1e-5f},
        {2, 16.f / 35.f, 120.f, 1, 0, -0.278136f, 1e-5f},
        {0, 16.f / 35.f, 60.f, 1, 0, 1.f, 1e-6f},
        {0, 16.f / 35.f, 90.f, 1, 0, 2.f / 3.f, 1e-6f},
        {0, 0.5f, 120.f, 1, 0, 1.f / 3.f, 1e-6f},           // "1/4T"
        {0, 1.f, 120.f, 1, 0, 0.5f / 96.f, 1e-7f},          // "1/256T"
        {0, 0.f, 120.f, 1, 0, 24.f, 1e-5f},                 // "8/1D"
        {1, 10.f / 35.f, 140.f, 1, 0, 140.f / 240.f, 1e-5f},  // "1/1" at 140
        {0, 2.f, 120.f, 1, 0, 0.f, 0.f},                    // index past the table
        // not synced: (2880 / tempo) x 4608^-v, following the tempo
        {0, 0.5f, 120.f, 0, 0, 0.353553f, 1e-5f},
        {0, 0.5f, 60.f, 0, 0, 0.707107f, 1e-5f},
        {2, 0.f, 120.f, 0, 0, float((std::log2(1.0 / (24.0 * 440.0)) + 5.0) * 0.1), 1e-5f},
        // free: 120 beats per minute whatever the tempo, sync ignored
        {0, 0.f, 77.f, 1, 1, 24.f, 1e-4f},
        {1, 0.f, 77.f, 1, 1, 0.0416667f, 1e-6f},
        {0, 1.f, 200.f, 0, 1, 0.0052083f, 1e-6f},
        {1, 1.f, 200.f, 1, 1, 192.f, 1e-2f},
        // the arpeggiator time knob's ends (0.28..0.8), not synced
        {0, 0.28f, 120.f, 0, 0, 2.26f, 0.01f},
        {0, 0.8f, 120.f, 0, 0, 0.0281f, 0.0005f},
        // tempo that is not positive or not finite counts as 120; others clamp to 1..999
        {0, 16.f / 35.f, 0.f, 1, 0, 0.5f, 1e-6f},
        {0, 16.f / 35.f, -60.f, 1, 0, 0.5f, 1e-6f},
        {0, 16.f / 35.f, kNaN, 1, 0, 0.5f, 1e-6f},
        {0, 16.f / 35.f, 5000.f, 1, 0, 60.f / 999.f, 1e-6f},
        // an unknown mode acts as seconds
        {7, 16.f / 35.f, 120.f, 1, 0, 0.5f, 1e-6f},
    };
    for (const Case& c : cases) {
        // A new rig for each case keeps the stored inputs and the last result of one case out of
        // the next.
        SyncRig rig(c.mode);
        rig.Set(c.v, c.bpm, c.synced, c.free);
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " v " << c.v << " bpm " << c.bpm
                                        << " sync " << c.synced << " free " << c.free);
        EXPECT_NEAR(rig.out[0], c.expected, c.tol);
        EXPECT_EQ(rig.out[kBlock - 1], rig.out[0]);
        EXPECT_TRUE(std::isfinite(rig.out[0]));
    }
}

TEST(TempoSync, NoteTableFallsStrictly)
{
    for (int k = 1; k < CModTempoSync::kNoteCount; ++k)
        EXPECT_LT(CModTempoSync::NoteBeats(k), CModTempoSync::NoteBeats(k - 1)) << k;
    // Indices 0 to 35 are valid, matching k = 0 at v = 0 and k = 35 at v = 1. The neighbours on
    // both sides, -1 and 36, give 0 beats.
    EXPECT_EQ(CModTempoSync::NoteBeats(16), 1.f);
    EXPECT_EQ(CModTempoSync::NoteBeats(-1), 0.f);
    EXPECT_EQ(CModTempoSync::NoteBeats(36), 0.f);
}

TEST(TempoSync, TempoChangeWhileSyncedConvertsAgainAtOnce)
{
    SyncRig rig(0);
    rig.Set(16.f / 35.f, 120.f, 1, 0);
    // Two more blocks let the module finish filling its buffer and go idle, so that the tempo
    // change below has to wake it.
    rig.Block();
    rig.Block();
    ASSERT_FALSE(rig.sync->IsActive());
    // One beat goes from 60/120 = 0.5 to 60/60 = 1 second. Frames 0 to 9 must keep the old result
    // in this block.
    rig.tempo->SetStatic(10, 60.f);
    rig.Block();
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(rig.out[i], 0.5f) << i;
    for (int i = 10; i < kBlock; ++i)
        ASSERT_EQ(rig.out[i], 1.f) << i;
    rig.Block();  // the frames before the change take the new value in the next block
    for (int i = 0; i < kBlock; ++i)
        ASSERT_EQ(rig.out[i], 1.f) << i;
    EXPECT_TRUE(rig.sync->IsActive());
    rig.Block();
    EXPECT_FALSE(rig.sync->IsActive());
}

TEST(TempoSync, UnchangedResultSendsNothing)
{
    SyncRig rig(1);
    rig.Set(0.3f, 120.f, 0, 1);  // free: the tempo does not matter
    rig.Block();
    rig.Block();
    ASSERT_FALSE(rig.sync->IsActive());
    // Forget the events from the set-up, so that the counts below cover only what the tempo change
    // causes.
    rig.listener->ClearEvents();
    rig.tempo->SetStatic(5, 90.f);
    rig.Block();
    EXPECT_EQ(rig.listener->GetEventCount(), 0);
    EXPECT_FALSE(rig.sync->IsActive());

    const float hertz = rig.out[0];
    rig.sync->SetMode(0);  // takes effect only at the next conversion
    rig.Block();
    EXPECT_EQ(rig.out[0], hertz);
    EXPECT_EQ(rig.listener->GetEventCount(), 0);
    // The value is already 0.3, so it passes through 0.31 to make a real change. The same 0.3 is
    // then converted in mode 0, and seconds are the reciprocal of the hertz read before.
    rig.value->SetStatic(0, 0.31f);
    rig.value->SetStatic(0, 0.3f);
    rig.Block();
    EXPECT_NEAR(rig.out[0], 1.f / hertz, 1e-4f);
}

TEST(TempoSync, DynamicValueConvertsOncePerRender)
{
    SyncRig rig(0);
    rig.Set(0.f, 120.f, 0, 0);
    // The step at frame 32 falls exactly between the two renders. Each render converts once and
    // holds that result for its 32 frames: 24 seconds first, then 24/4608, about 0.0052.
    rig.value->SetDynamic(0, [](int frame) { return frame < 32 ? 0.f : 1.f; });
    rig.bench.RunArray(rig.array, 0, 32);
    rig.bench.RunArray(rig.array, 32, 32);
    EXPECT_EQ(rig.sync->GetProcessState(), kStateRun);
    EXPECT_NEAR(rig.out[0], 24.f, 1e-4f);
    EXPECT_NEAR(rig.out[31], 24.f, 1e-4f);
    EXPECT_NEAR(rig.out[32], 24.f / 4608.f, 1e-6f);
    EXPECT_NEAR(rig.out[63], 24.f / 4608.f, 1e-6f);
}

}  // namespace
