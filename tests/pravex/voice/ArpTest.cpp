/*
 * Checks the note patterns of CArpNoteOrder on their own, then the whole arpeggiator module by the
 * MIDI words it sends. In the module tests an Arp rig takes its step time from a tempo-sync module
 * and puts a recorder in the place of the voice manager, which stamps words with absolute frames.
 * A test first calls Configure(), which also renders a block so that the settings are in force,
 * then sends keys between blocks and renders on with Block() or Until(). Timing expectations
 * follow from a sixteenth at 120 BPM: 6000 frames at 48 kHz, 5512.5 at 44.1 kHz.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "pravex/modules/CArpNoteOrder.h"
#include "pravex/modules/CModArp.h"
#include "pravex/modules/CModTempoSync.h"
#include "pravex/voice/VoiceRig.h"

namespace {

// --- note order ---

struct OrderCase {
    const char* name;
    int mode;
    std::vector<int> keys;  // in pressing order
    int octaves;
    // 0 leaves the pattern at its full length. In Up mode 3 keeps the three lowest keys; in Step
    // and Chord modes it is the number of steps before the transpositions repeat.
    int wrap;
    std::vector<int> transpositions;  // steps 1.. (the rest 0)
    // One note per GetOutput() call; a list that runs past the end of the pattern shows how it
    // starts over.
    std::vector<int> expected;
};

TEST(ArpNoteOrder, PatternsForEveryModeOctaveWrapAndStep)
{
    using M = CArpNoteOrder;
    const std::vector<int> chord = {67, 60, 64};
    // Up/Down and Down/Up sound the turning notes once, their "2" variants twice: 60 64 67 64 60
    // against 60 64 67 67 64 60 60. A further octave repeats the pattern 12 higher, so Ordered
    // goes 67 60 64, then 79 72 76. Step mode adds the transpositions to 60, the key pressed last,
    // or to 0 without keys. Chord mode returns the transpositions alone.
    const OrderCase cases[] = {
        {"Up", M::kUp, chord, 1, 0, {}, {60, 64, 67, 60, 64}},
        {"Down", M::kDown, chord, 1, 0, {}, {67, 64, 60, 67}},
        {"Up/Down", M::kUpDown, chord, 1, 0, {}, {60, 64, 67, 64, 60, 64, 67}},
        {"Up/Down2", M::kUpDown2, chord, 1, 0, {}, {60, 64, 67, 67, 64, 60, 60}},
        {"Down/Up", M::kDownUp, chord, 1, 0, {}, {67, 64, 60, 64, 67, 64}},
        {"Down/Up2", M::kDownUp2, chord, 1, 0, {}, {67, 64, 60, 60, 64, 67, 67}},
        {"Ordered", M::kOrdered, chord, 1, 0, {}, {67, 60, 64, 67}},
        {"Ordered 2 octaves", M::kOrdered, chord, 2, 0, {}, {67, 60, 64, 79, 72, 76, 67}},
        {"Up 2 octaves", M::kUp, {60, 64}, 2, 0, {}, {60, 64, 72, 76, 60}},
        {"Down 2 octaves", M::kDown, {60, 64}, 2, 0, {}, {76, 72, 64, 60, 76}},
        {"Up/Down one key", M::kUpDown, {60}, 1, 0, {}, {60, 60, 60}},
        {"Up wrap 3", M::kUp, {60, 64, 67, 72}, 1, 3, {}, {60, 64, 67, 60, 64, 67, 60}},
        {"Step wrap 4", M::kStep, {55, 60}, 2, 4, {0, 3, 7, 12},
         {60, 63, 67, 72, 72, 75, 79, 84, 60}},
        {"Step no keys", M::kStep, {}, 1, 2, {5, -3}, {5, -3, 5}},
        {"Chord wrap 2", M::kChord, {60, 64}, 1, 2, {0, 5}, {0, 5, 0, 5}},
        {"Mode out of range plays Up", 12, chord, 1, 0, {}, {60, 64, 67}},
        {"Octaves clamped to 4", M::kUp, {60}, 9, 0, {}, {60, 72, 84, 96, 60}},
        {"Octaves clamped to 1", M::kUp, {60, 62}, -1, 0, {}, {60, 62, 60}},
        {"Wrap clamped to 16", M::kChord, {}, 1, 40, {1}, {1, 0, 0}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        CArpNoteOrder order;
        for (size_t k = 0; k < c.transpositions.size(); ++k)
            order.SetStep(int(k), {c.transpositions[k], 90, false});
        order.SetType(c.mode);
        order.SetOctaves(c.octaves);
        order.SetWrap(c.wrap);
        for (int key : c.keys)
            order.AddNote({key, 100, false});
        // Restart comes after the settings and keys, so the first output is the start of the
        // finished pattern, for Down its highest note.
        order.Restart();
        std::vector<int> got;
        for (size_t i = 0; i < c.expected.size(); ++i)
            got.push_back(order.GetOutput().note);
        EXPECT_EQ(got, c.expected);
    }
}

TEST(ArpNoteOrder, KeysRandomOrderAndRemoval)
{
    CArpNoteOrder order;
    // Keys 40 to 56 are 17, one more than the list holds, so adding 56 drops 40.
    for (int k = 0; k < 17; ++k)
        order.AddNote({40 + k, 100, false});
    EXPECT_EQ(order.GetCount(), 16);
    EXPECT_EQ(order.GetKey(0).note, 41);  // the oldest was dropped
    order.AddNote({45, 7, false});        // pressed again: newest, new velocity
    EXPECT_EQ(order.GetLast().note, 45);
    EXPECT_EQ(order.GetLast().velocity, 7);
    EXPECT_EQ(order.GetCount(), 16);

    // Removing the played key keeps the index unless it is now past the end.
    CArpNoteOrder up;
    for (int key : {60, 64, 67})
        up.AddNote({key, 100, false});
    up.GetOutput();
    up.GetOutput();  // index 2
    // Only 60 and 67 remain, so index 2 is past the end and goes back to 0. A second removal of
    // the same key finds nothing and returns false.
    EXPECT_TRUE(up.RemoveNote(64));
    EXPECT_EQ(up.GetIndex(), 0);
    EXPECT_FALSE(up.RemoveNote(64));

    CArpNoteOrder random;
    random.SetType(CArpNoteOrder::kRandom);
    for (int key : {50, 52, 55, 59})
        random.AddNote({key, 100, false});
    std::set<int> seen;
    // If the four keys are drawn evenly, 200 draws miss one with a chance of about 4 x 0.75^200,
    // so a failure is not bad luck. Comparing whole sets also catches a note that was not pressed.
    for (int i = 0; i < 200; ++i)
        seen.insert(random.GetOutput().note);
    EXPECT_EQ(seen, (std::set<int>{50, 52, 55, 59}));
}

// --- the arpeggiator module ---

// The arpeggiator fed by a synced tempo-sync rate ("Time") and sources for every other input;
// the words it sends to the voice manager are recorded.
struct Arp {
    explicit Arp(float rate, int block = 64) : bench(rate, block)
    {
        arp = bench.AddModule<CModArp>("Arp", 17);
        sync = bench.AddModule<CModTempoSync>("Porta", 2);
        sync->SetMode(CModTempoSync::kSeconds);
        tempo = bench.AddSource("Tempo");
        value = bench.AddSource("Value");
        length = bench.AddSource("Length");
        bench.Connect(tempo, "Output", sync, "Tempo");
        bench.Connect(value, "Output", sync, "Value");
        bench.Connect(sync, "Output", arp, "Time");
        bench.Connect(length, "Output", arp, "Length");
        recorder = bench.AddModule<CWordRecorder>("VoiceMan", 12);
        bench.Engine().Refs().voiceMan = recorder;
        bench.Engine().BindSingle(kNodePortaSync, sync);
        bench.Engine().BindSingle(kNodeArp, arp);
        // Modules, connections and engine bindings are in place before Finish(); source values and
        // events are set after it.
        bench.Finish();
        tempo->SetStatic(0, 120.f);
        value->SetStatic(0, 22.f / 35.f);  // 1/16
        bench.Queue(sync, "Sync", 0, 1);
        length->SetStatic(0, 0.5f);
    }
    // The parameter values the engine sends at start: mode, octave (0: one octave), velocity
    // mode, wrap, on/off, and the 16 steps (transposition 0, velocity, no hold unless given).
    void Configure(int mode, int onOff, int veloMode = 0, int wrap = 0,
                   std::vector<int> transpositions = {}, int stepVelocity = 100,
                   std::vector<int> holds = {})
    {
        // Offset 0 puts all of these at the start of the block rendered below, so they are applied
        // before the caller sends a key.
        bench.Queue(arp, "Mode", 0, mode);
        bench.Queue(arp, "Octave", 0, 0);
        bench.Queue(arp, "VeloMode", 0, veloMode);
        bench.Queue(arp, "Wrap", 0, wrap);
        bench.Queue(arp, "OnOff", 0, onOff);
        for (int k = 0; k < 16; ++k) {
            const std::string n = std::to_string(k + 1);
            // Lists shorter than 16 steps are filled up with 0.
            const int t = size_t(k) < transpositions.size() ? transpositions[size_t(k)] : 0;
            const int h = size_t(k) < holds.size() ? holds[size_t(k)] : 0;
            bench.Queue(arp, ("Velo" + n).c_str(), 0, stepVelocity);
            // The pin takes the transposition raised by 24: 0 is sent as 24 and +7 as 31.
            bench.Queue(arp, ("Pitch" + n).c_str(), 0, t + 24);
            bench.Queue(arp, ("Hold" + n).c_str(), 0, h);
        }
        Block();
    }
    void On(int offset, int note, int velocity = 100)
    {
        // Packs a note-on for the first MIDI channel: status in the low byte, then note, then
        // velocity. Note 61 at velocity 90 gives 0x5A3D90. The offset counts from the start of the
        // next block.
        arp->OnMidiEvent(offset, uint32_t(0x90 | (note << 8) | (velocity << 16)));
    }
    void Off(int offset, int note) { arp->OnMidiEvent(offset, uint32_t(0x80 | (note << 8))); }
    void Block()
    {
        // The recorder needs the absolute frame at which the block begins. It is moved on again
        // after the render, so a word that arrives between two blocks is counted from the coming
        // one.
        recorder->base = frame;
        bench.Process(0, bench.BlockSize());
        frame += bench.BlockSize();
        recorder->base = frame;
    }
    void Until(int64_t end)
    {
        // Renders whole blocks, so with 64 frames each it can run up to 63 past the end. Tests
        // that count notes stop 100 frames before a step to stay clear of it.
        while (frame < end)
            Block();
    }

    ModuleBench bench;
    CModArp* arp = nullptr;
    CModTempoSync* sync = nullptr;
    CBenchSource *tempo = nullptr, *value = nullptr, *length = nullptr;
    CWordRecorder* recorder = nullptr;
    int64_t frame = 0;
};

// n onsets give n - 1 gaps; fewer than two give none.
std::vector<int64_t> Gaps(const std::vector<int64_t>& frames)
{
    std::vector<int64_t> out;
    for (size_t i = 1; i < frames.size(); ++i)
        out.push_back(frames[i] - frames[i - 1]);
    return out;
}

TEST(Arp, SyncedSixteenthsAt120BpmAndGateLengths)
{
    struct Case {
        float rate;
        float length;
        std::vector<int64_t> steps;  // the first gaps between notes
        int64_t gate;
    };
    // At 44.1 kHz a step is 5512.5 frames, so the gaps alternate between 5513 and 5512 and each
    // pair takes exactly 11025, without drift. Half a step is 2756.25, expected as 2756, and
    // length 0.01 gives 55. At length 1 the gate ends 3 frames before the next step, which keeps
    // the notes apart.
    for (const Case& c : {Case{44100.f, 0.5f, {5513, 5512, 5513, 5512, 5513}, 2756},
                          Case{48000.f, 0.5f, {6000, 6000, 6000, 6000, 6000}, 3000},
                          Case{48000.f, 1.f, {6000, 6000, 6000, 6000, 6000}, 5997},
                          Case{44100.f, 0.01f, {5513, 5512, 5513, 5512, 5513}, 55}}) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, length " << c.length);
        Arp a(c.rate);
        a.length->SetStatic(0, c.length);
        a.Configure(CArpNoteOrder::kUp, 1);
        // Read after Configure() has rendered its block, so this is the absolute frame of offset 0
        // in the next one.
        const int64_t pressed = a.frame;
        a.On(0, 60);
        a.Until(pressed + 6 * 6000 + 100);
        const auto ons = a.recorder->OnsOf(60);
        const auto offs = a.recorder->OffsOf(60);
        ASSERT_GE(ons.size(), 6u);
        EXPECT_EQ(ons[0], pressed);  // the first step begins with the first frame rendered
        const auto gaps = Gaps(ons);
        EXPECT_EQ(std::vector<int64_t>(gaps.begin(), gaps.begin() + 5), c.steps);
        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ(offs[i] - ons[i], c.gate) << i;
        // The gate output stays 1 while the key is held, even between notes: at length 0.01 the
        // latest 55-frame note ended long before this point.
        EXPECT_EQ(a.arp->GetGateOut(), 1);
    }
}

TEST(Arp, OffPassesNotesUnchanged)
{
    Arp a(44100.f);
    a.Configure(CArpNoteOrder::kUp, 0);
    const int64_t base = a.frame;
    a.On(17, 61, 90);
    a.Off(40, 61);
    a.arp->OnMidiEvent(41, 0x00407FB0u);  // a controller goes on unchanged as well
    a.Block();
    // 20000 frames are more than three steps, so a note made by the arpeggiator itself would show
    // up as a fourth word.
    a.Until(base + 20000);
    ASSERT_EQ(a.recorder->words.size(), 3u);
    EXPECT_EQ(a.recorder->words[0].frame, base + 17);
    EXPECT_EQ(a.recorder->words[0].word, 0x90u | (61u << 8) | (90u << 16));
    EXPECT_EQ(a.recorder->words[1].frame, base + 40);
    EXPECT_EQ(a.recorder->words[1].word, 0x80u | (61u << 8));
    EXPECT_EQ(a.recorder->words[2].word, 0x00407FB0u);
    EXPECT_EQ(a.arp->GetProcessState(), int(kStateIdle));
}

TEST(Arp, SwitchingOnWithHeldKeysReleasesThemAndArpeggiates)
{
    Arp a(48000.f);
    a.Configure(CArpNoteOrder::kUp, 0);
    for (int n : {60, 64, 67})
        a.On(0, n);
    a.Block();
    const int64_t switched = a.frame + 5;
    a.bench.Queue(a.arp, "OnOff", 5, 1);
    a.Until(switched + 3 * 6000);
    for (int n : {60, 64, 67}) {
        ASSERT_EQ(a.recorder->OffsOf(n).size() >= 1, true) << n;
        EXPECT_EQ(a.recorder->OffsOf(n)[0], switched) << n;
    }
    // Index 0 is the note passed through while the arpeggiator was off, index 1 the first one it
    // plays itself. The pattern begins on the very frame of the switch, together with the
    // note-offs.
    EXPECT_EQ(a.recorder->OnsOf(60)[1], switched);
    EXPECT_EQ(a.recorder->OnsOf(64)[1], switched + 6000);
    EXPECT_EQ(a.recorder->OnsOf(67)[1], switched + 12000);
}

TEST(Arp, StepKeyVelocityAndTransposedSteps)
{
    Arp a(48000.f);
    a.Configure(CArpNoteOrder::kStep, 1, CModArp::kVeloStepKey, 2, {0, 7}, 64);
    a.On(0, 60, 100);
    // The fourth step would fall at 18000 and bring a second 67; rendering ends before it, at
    // 17963 at the latest.
    a.Until(a.frame + 3 * 6000 - 100);  // steps 60, 67, 60
    ASSERT_GE(a.recorder->words.size(), 3u);
    const uint32_t first = a.recorder->words[0].word;
    EXPECT_EQ((first >> 8) & 0xFF, 60u);
    // The division rounds up: 6400 / 127 is 50.4 and becomes 51. A product above 0 thus cannot
    // become velocity 0, which MIDI reads as a note-off.
    EXPECT_EQ((first >> 16) & 0xFF, 51u);  // (100 * 64 + 126) / 127
    EXPECT_EQ(a.recorder->OnsOf(67).size(), 1u);
}

TEST(Arp, ChordModePlaysEveryKeyAndALateKeyJoins)
{
    Arp a(48000.f);
    a.Configure(CArpNoteOrder::kChord, 1, 0, 2, {0, 5});
    const int64_t start = a.frame;
    a.On(0, 60);
    a.On(0, 64);
    a.Block();
    a.On(10, 67);  // during the first chord's gate: joins at once
    // Ends before the third chord at 12000, which would return to transposition 0 and sound 60
    // again.
    a.Until(start + 2 * 6000 - 100);
    EXPECT_EQ(a.recorder->OnsOf(60), (std::vector<int64_t>{start}));
    EXPECT_EQ(a.recorder->OnsOf(64), (std::vector<int64_t>{start}));
    EXPECT_EQ(a.recorder->OnsOf(67)[0], start + 64 + 10);
    // The late key takes over the gate end of the running chord instead of getting 3000 frames of
    // its own.
    EXPECT_EQ(a.recorder->OffsOf(67)[0], start + 3000);  // released with the chord
    // the second step transposes every key by +5
    EXPECT_EQ(a.recorder->OnsOf(65), (std::vector<int64_t>{start + 6000}));
    EXPECT_EQ(a.recorder->OnsOf(69), (std::vector<int64_t>{start + 6000}));
    // 72 is the late key 67 raised by 5, so it is a full member of the chord from the next step
    // on.
    EXPECT_EQ(a.recorder->OnsOf(72), (std::vector<int64_t>{start + 6000}));
    EXPECT_EQ(a.recorder->OnsOf(60).size(), 1u);
}

TEST(Arp, HeldStepTiesItsNoteIntoTheNextStep)
{
    Arp a(48000.f);
    // Only the first step holds. Two keys in Up mode play 60, 64, 60, and the third step has no
    // hold, so the second 60 gets an ordinary gate of 3000 frames.
    a.Configure(CArpNoteOrder::kUp, 1, CModArp::kVeloStep, 0, {}, 100, {1, 0, 0});
    const int64_t start = a.frame;
    a.On(0, 60);
    a.On(0, 64);
    a.Until(start + 3 * 6000 + 100);
    // Step 1 (60) holds: it sounds on until the gate of step 2 (64) closes.
    EXPECT_EQ(a.recorder->OffsOf(60)[0], start + 6000 + 3000);
    EXPECT_EQ(a.recorder->OffsOf(64)[0], start + 6000 + 3000);
    EXPECT_EQ(a.recorder->OnsOf(60)[1], start + 12000);
    EXPECT_EQ(a.recorder->OffsOf(60)[1], start + 12000 + 3000);
}

TEST(Arp, ReleasingTheLastKeyStopsAndReleasesTheNotes)
{
    Arp a(44100.f);
    a.Configure(CArpNoteOrder::kUp, 1);
    a.On(0, 60);
    a.Block();
    EXPECT_TRUE(a.arp->IsRunning());
    a.Off(3, 60);
    a.Block();
    EXPECT_FALSE(a.arp->IsRunning());
    EXPECT_EQ(a.arp->GetGateOut(), 0);
    // The frame counter is already past the block, so going back 64 and adding 3 gives the frame
    // of the key release. The note ends right there, long before its gate of 2756 frames would
    // have run out.
    EXPECT_EQ(a.recorder->OffsOf(60), (std::vector<int64_t>{a.frame - 64 + 3}));
    a.Until(a.frame + 20000);
    EXPECT_EQ(a.recorder->OnsOf(60).size(), 1u);
    EXPECT_EQ(a.arp->GetProcessState(), int(kStateIdle));
}

TEST(Arp, StepOutputGlidesToTheStepVelocityWhileTheArpIsOff)
{
    Arp a(48000.f);
    a.Configure(CArpNoteOrder::kUp, 0, 0, 0, {}, 127);
    a.bench.Queue(a.arp, "StepOnOff", 0, 1);
    a.Block();
    a.On(0, 60);
    a.Until(a.frame + 2000);
    const float* out = ModuleBench::Buffer(a.arp, "StepOut");
    // Step velocity 127 corresponds to 1. The key itself has velocity 100, which would give about
    // 0.79, so the output follows the step and not the key. Index 63 is the last frame of the
    // latest block.
    EXPECT_NEAR(out[63], 1.f, 1e-3);
    EXPECT_FALSE(a.arp->IsRunning());
    EXPECT_EQ(a.recorder->OnsOf(60).size(), 1u);  // passed through, not arpeggiated
}

}  // namespace
