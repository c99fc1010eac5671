/*
 * Drives a CModADSR voice with hand-set gate, time and level inputs and checks its output frame by
 * frame, along with the table and rates of EnvelopeCurve. Each module test builds an Envelope,
 * sets the controls, queues the switch, raises the gate and renders blocks of 64 frames into one
 * growing record. Changes are placed by their offset in the next block, so a test finds their
 * absolute index by adding that offset to Now() before rendering. Segment lengths are compared
 * with a formula kept here in the test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "pravex/bench/ModuleBench.h"
#include "pravex/modules/CModADSR.h"
#include "pravex/modules/EnvelopeCurve.h"

namespace {

constexpr float kRate = 44100.f;
constexpr int kBlock = 64;

// Seconds of a segment for a time control c in 0..1.
double SegmentSeconds(double c) { return (std::pow(2.0, 10.0 * c) - 0.99) * 0.029296875; }

// One envelope in a two-voice array, fed by static sources; renders whole blocks and keeps every
// output frame.
struct Envelope {
    // Only voice 0 of the two is wired. The loop creates one source per pin name and stores it
    // through the address of the matching member, so all five pointers are set before Finish().
    // The output pointer is fetched once, after it, and reused by every Block().
    Envelope()
    {
        array = bench.AddArray<CModADSR>("ADSR1", 2);
        array->CreateModules(2);
        adsr = array->GetInstance(0);
        for (auto& [src, pin] : {std::pair<CBenchSource**, const char*>{&gate, "Gate"},
                                 {&attack, "Attack"},
                                 {&decay, "Decay"},
                                 {&sustain, "Sustain"},
                                 {&release, "Release"}}) {
            *src = bench.AddSource(pin);
            bench.Connect(*src, "Output", adsr, pin);
        }
        bench.Finish();
        out = ModuleBench::Buffer(adsr, "Output");
    }
    // The times a, d and r are controls in 0..1, not seconds: 0 gives about 13 frames at 44.1 kHz,
    // 0.5 about 0.91 s and 1 about 30 s. The sustain s is the level itself.
    void Controls(float a, float d, float s, float r)
    {
        attack->SetStatic(0, a);
        decay->SetStatic(0, d);
        sustain->SetStatic(0, s);
        release->SetStatic(0, r);
    }
    // Tests call this before raising the gate, because switching back on under a gate that is
    // already high does not start a note.
    void On() { bench.Queue(adsr, "OnOff", 0, 1); }
    void Block()
    {
        // The output is copied after every run, even when no voice is active, so a held level
        // keeps appearing in the record.
        bench.RunArray(array, 0, kBlock);
        frames.insert(frames.end(), out, out + kBlock);
    }
    void Blocks(int n)
    {
        for (int i = 0; i < n; ++i)
            Block();
    }
    // First recorded frame at or after from whose value is exactly v, -1 if none.
    int FirstEqual(float v, int from) const
    {
        // Exact comparison works because callers look for levels the envelope lands on, such as 0,
        // 0.25 or 1, not for values it passes on the way.
        for (size_t i = size_t(from); i < frames.size(); ++i)
            if (frames[i] == v)
                return int(i);
        return -1;
    }
    // Index of the next frame to be rendered: read before a block, an event at offset k lands on
    // Now() + k.
    int Now() const { return int(frames.size()); }

    ModuleBench bench{kRate, kBlock};
    CPolyModuleT<CModADSR>* array = nullptr;
    CModADSR* adsr = nullptr;
    CBenchSource *gate = nullptr, *attack = nullptr, *decay = nullptr, *sustain = nullptr,
                 *release = nullptr;
    const float* out = nullptr;
    std::vector<float> frames;
};

TEST(EnvelopeCurve, TableAndSegmentRates)
{
    const float* t = EnvelopeCurve::Table();
    EXPECT_FLOAT_EQ(t[0], 1.f);
    EXPECT_FLOAT_EQ(t[128], 0.f);
    // The middle entry is about 0.269 rather than 0.5, so the curve loses more in its first half
    // than in its second.
    EXPECT_NEAR(t[64], (std::exp(1.0) - 1.0) / (std::exp(2.0) - 1.0), 1e-6);
    for (int k = 0; k < 128; ++k)
        ASSERT_GT(t[k], t[k + 1]) << k;

    EnvelopeCurve env(kRate);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { float control; double clampedTo; };
    for (const Case& c : {Case{0.f, 0.0}, Case{0.5f, 0.5}, Case{1.f, 1.0}, Case{-1.f, 0.0},
                          Case{nan, 0.0}, Case{1.5f, 1.0}}) {
        // The table spans 128 steps, so the rate is 128 divided by the frames of the segment.
        // Control 0 lasts 0.000293 s or 12.92 frames, which gives 9.907. The tolerance below is
        // relative because at control 1 the rate is under 0.0001.
        const double expected = 128.0 / (SegmentSeconds(c.clampedTo) * kRate);
        EXPECT_NEAR(env.RateFor(c.control), expected, expected * 1e-4) << c.control;
    }
    EXPECT_NEAR(env.RateFor(0.f), 9.9072, 1e-3);
    EXPECT_NEAR(SegmentSeconds(1.0), 29.971, 1e-3);
}

TEST(CModADSR, ShortestAttackEndsAtItsThirteenthFrame)
{
    Envelope e;
    e.Controls(0.f, 1.f, 1.f, 1.f);
    e.On();
    // At 9.907 table steps per frame, 12 frames reach 118.9 and the 13th passes 128. With the gate
    // rising at frame 10, frames 10 to 21 climb and decay takes over at frame 22.
    e.gate->SetStatic(10, 1.f);
    e.Block();
    const float rate = e.adsr->Envelope()->attackRate;
    // The position advances before the lookup, so the first attack frame is already above zero.
    EXPECT_FLOAT_EQ(e.frames[10], 1.f - EnvelopeCurve::Lookup(rate));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(e.frames[size_t(i)], 0.f);
    for (int i = 11; i < 22; ++i)
        EXPECT_GT(e.frames[size_t(i)], e.frames[size_t(i - 1)]) << i;
    EXPECT_LT(e.frames[21], 1.f);
    EXPECT_EQ(e.frames[22], 1.f);  // first decay frame, sustain 1
    EXPECT_EQ(e.adsr->GetActiveValue(), 1);
}

// Segment lengths in frames for several time controls: attack up to the first decay frame,
// decay down to the sustain level, release down to silence.
TEST(CModADSR, SegmentLengthsFollowTheTimeControls)
{
    for (float c : {0.05f, 0.1f, 0.25f}) {
        const double expected = SegmentSeconds(c) * kRate;
        // The three extra blocks cover the rounding down and the short attack ahead of a decay.
        // For c = 0.05 the segment is 548 frames, so 8 + 3 blocks render 704.
        const int blocks = int(expected / kBlock) + 3;
        {
            Envelope e;  // attack: sustain 1 makes the first decay frame exactly 1
            e.Controls(c, 0.f, 1.f, 0.f);
            e.On();
            e.gate->SetStatic(0, 1.f);
            e.Blocks(blocks);
            EXPECT_NEAR(e.FirstEqual(1.f, 0), expected, 1.5) << "attack " << c;
        }
        {
            Envelope e;  // decay after a 13-frame attack, down to sustain 0.25
            e.Controls(0.f, c, 0.25f, 0.f);
            e.On();
            e.gate->SetStatic(0, 1.f);
            e.Blocks(blocks);
            // Frames 0 to 11 climb and decay starts at frame 12, so subtracting 12 turns the index
            // into a length.
            EXPECT_NEAR(e.FirstEqual(0.25f, 0) - 12, expected, 1.5) << "decay " << c;
            EXPECT_GT(e.frames[size_t(e.FirstEqual(0.25f, 0) - 1)], 0.25f);
        }
        {
            Envelope e;  // release from sustain 1
            e.Controls(0.f, 0.f, 1.f, c);
            e.On();
            e.gate->SetStatic(0, 1.f);
            // 128 frames are enough for the shortest attack and decay to finish, so the release
            // starts from a settled 1.
            e.Blocks(2);
            e.gate->SetStatic(0, 0.f);
            const int fall = e.Now();
            e.Blocks(blocks);
            EXPECT_EQ(e.frames[size_t(fall - 1)], 1.f);
            EXPECT_NEAR(e.FirstEqual(0.f, fall) - fall, expected, 1.5) << "release " << c;
        }
    }
}

TEST(CModADSR, SustainHoldsThenIdlesAndReleaseEndsInSilence)
{
    Envelope e;
    e.Controls(0.f, 0.f, 0.6f, 0.05f);
    e.On();
    e.gate->SetStatic(0, 1.f);
    e.Blocks(4);
    EXPECT_FLOAT_EQ(e.frames.back(), 0.6f);
    // The count drops to 0 while GetActiveValue() stays 1: a voice can need no rendering and still
    // be sounding, so neither number can stand in for the other.
    EXPECT_EQ(e.array->GetActiveCount(), 0) << "a held sustain costs nothing";
    EXPECT_EQ(e.adsr->GetActiveValue(), 1);

    e.gate->SetStatic(5, 0.f);
    const int fall = e.Now() + 5;
    const int releaseFrames = int(SegmentSeconds(0.05) * kRate);
    e.Blocks(releaseFrames / kBlock + 4);
    EXPECT_FLOAT_EQ(e.frames[size_t(fall - 1)], 0.6f);
    EXPECT_LT(e.frames[size_t(fall)], 0.6f);
    // The strict fall is checked to two frames short of the computed 548, which leaves room for
    // rounding at the end of the release.
    for (int i = fall + 1; i < fall + releaseFrames - 2; ++i)
        ASSERT_LT(e.frames[size_t(i)], e.frames[size_t(i - 1)]) << i;
    const int silent = e.FirstEqual(0.f, fall);
    for (size_t i = size_t(silent); i < e.frames.size(); ++i)
        ASSERT_EQ(e.frames[i], 0.f) << i;
    EXPECT_EQ(e.adsr->GetActiveValue(), 0);
    EXPECT_EQ(e.array->GetActiveCount(), 0);
    EXPECT_EQ(e.adsr->GetProcessState(), kStateIdle);
}

TEST(CModADSR, GateRiseDuringReleaseRestartsTheAttackFromZero)
{
    Envelope e;
    e.Controls(0.5f, 0.f, 0.8f, 1.f);
    e.On();
    e.gate->SetStatic(0, 1.f);
    e.Blocks(int(SegmentSeconds(0.5) * kRate) / kBlock + 3);
    ASSERT_FLOAT_EQ(e.frames.back(), 0.8f);
    e.gate->SetStatic(0, 0.f);
    e.Blocks(2);
    const float releaseLevel = e.frames.back();
    EXPECT_GT(releaseLevel, 0.75f);  // a 30 s release has barely moved
    e.gate->SetStatic(20, 1.f);
    const int rise = e.Now() + 20;
    e.Block();
    // The attack starts over at its first table step instead of climbing on from about 0.8. At
    // control 0.5 that step is tiny, hence a level below 0.01.
    EXPECT_NEAR(e.frames[size_t(rise)],
                1.f - EnvelopeCurve::Lookup(e.adsr->Envelope()->attackRate), 1e-6);
    EXPECT_LT(e.frames[size_t(rise)], 0.01f);
    EXPECT_GT(e.frames[size_t(rise + 1)], e.frames[size_t(rise)]);
}

TEST(CModADSR, GateValuesAndActive)
{
    {  // the same value again changes nothing; 1.0 to 0.8 restarts the attack
        Envelope e;
        // Attack 0.3 lasts about 9057 frames, so all the blocks below fall within the climb, and a
        // restart shows as a drop to nearly 0.
        e.Controls(0.3f, 0.f, 0.5f, 0.f);
        e.On();
        e.gate->SetStatic(0, 1.f);
        e.Blocks(3);
        const float before = e.frames.back();
        e.gate->SetStatic(0, 1.f);
        e.Block();
        EXPECT_GT(e.frames[size_t(e.Now() - kBlock)], before) << "the attack goes on";
        e.gate->SetStatic(0, 0.8f);
        e.Block();
        EXPECT_LT(e.frames[size_t(e.Now() - kBlock)], 0.01f);
    }
    {  // exactly 0.5 restarts the stage machine but does not make an idle voice active
        Envelope e;
        e.Controls(0.f, 0.f, 0.5f, 0.f);
        e.On();
        e.Block();
        e.gate->SetStatic(0, 0.5f);
        e.Blocks(2);
        EXPECT_EQ(e.adsr->GetActiveValue(), 0);
        EXPECT_EQ(e.array->GetActiveCount(), 0);
        for (float v : e.frames)
            ASSERT_EQ(v, 0.f);
    }
}

TEST(CModADSR, KillFadesAHeldNoteToSilenceIn30ms)
{
    Envelope e;
    // Release 1 takes about 30 s, so silence after 1323 frames can only come from the kill fade.
    e.Controls(0.f, 0.f, 0.8f, 1.f);
    e.On();
    e.gate->SetStatic(0, 1.f);
    e.Blocks(3);
    const int n = e.adsr->GetFadeLength();
    EXPECT_EQ(n, 1323);
    e.bench.QueueFloat(e.adsr, "KillVoice", 7, 0.f);
    const int kill = e.Now() + 7;
    e.Blocks(n / kBlock + 4);
    EXPECT_FLOAT_EQ(e.frames[size_t(kill - 1)], 0.8f);
    // Half way, 661 frames in, the level is half of 0.8, as in a straight-line fade.
    EXPECT_NEAR(e.frames[size_t(kill + n / 2)], 0.4f, 0.01f);
    for (int i = kill + 1; i < kill + n; ++i)
        ASSERT_LT(e.frames[size_t(i)], e.frames[size_t(i - 1)]) << i;
    // The last fade frame still sounds; exact zero begins at kill + 1323.
    EXPECT_GT(e.frames[size_t(kill + n - 1)], 0.f);
    for (size_t i = size_t(kill + n); i < e.frames.size(); ++i)
        ASSERT_EQ(e.frames[i], 0.f) << i;
    EXPECT_EQ(e.adsr->GetActiveValue(), 0);
    EXPECT_EQ(e.array->GetActiveCount(), 0);
}

TEST(CModADSR, KillOnIdleDoesNothingAndANewNoteEndsTheFade)
{
    Envelope e;
    e.Controls(0.f, 0.f, 0.8f, 1.f);
    e.On();
    e.Block();
    e.bench.QueueFloat(e.adsr, "KillVoice", 0, 0.f);
    e.Block();
    EXPECT_NE(e.adsr->GetProcessState(), CModADSR::kStateKill);

    e.gate->SetStatic(0, 1.f);
    e.Blocks(2);
    e.bench.QueueFloat(e.adsr, "KillVoice", 0, 0.f);
    e.Blocks(4);
    // Four blocks are 256 of the 1323 fade frames, which leaves 0.8 x (1 - 256 / 1323), about
    // 0.645.
    EXPECT_LT(e.frames.back(), 0.76f) << "fading";
    // The gate source already stands at 1. During a normal attack a repeated 1 is ignored, but
    // during a fade it has to count as a new note.
    e.gate->SetStatic(0, 1.f);
    e.Blocks(3);
    EXPECT_FLOAT_EQ(e.frames.back(), 0.8f) << "the new note is not faded";
    EXPECT_EQ(e.adsr->GetActiveValue(), 1);
}

TEST(CModADSR, OffIsSilentUntilTheNextGateRise)
{
    Envelope e;
    e.Controls(0.f, 0.f, 0.7f, 0.f);
    e.On();
    e.gate->SetStatic(0, 1.f);
    e.Blocks(2);
    e.bench.Queue(e.adsr, "OnOff", 9, 0);
    const int off = e.Now() + 9;
    e.Blocks(3);
    EXPECT_FLOAT_EQ(e.frames[size_t(off - 1)], 0.7f);
    for (size_t i = size_t(off); i < e.frames.size(); ++i)
        ASSERT_EQ(e.frames[i], 0.f) << i;
    e.On();  // gate still high: stays silent
    e.Blocks(2);
    EXPECT_EQ(e.frames.back(), 0.f);
    e.gate->SetStatic(0, 0.f);
    // Fall and rise share one block, 32 frames apart, so both must be handled in order for the new
    // note to start.
    e.gate->SetStatic(kBlock / 2, 1.f);
    e.Blocks(2);
    EXPECT_FLOAT_EQ(e.frames.back(), 0.7f);
}

TEST(CModADSR, ModulatedSustainIsReadAtEachStretch)
{
    Envelope e;
    e.Controls(0.f, 0.f, 0.5f, 0.f);
    e.sustain->SetDynamic(0, [](int) { return 0.25f; });
    e.On();
    e.gate->SetStatic(0, 1.f);
    e.Blocks(2);
    EXPECT_EQ(e.adsr->GetProcessState(), CModADSR::kStateModulated);
    EXPECT_FLOAT_EQ(e.frames.back(), 0.25f);
    // Only the buffer contents change, with no new gate: once the decay is over, the output goes
    // straight to the new level.
    e.sustain->Fill(0, kBlock, [](int) { return 0.75f; });
    e.Block();
    EXPECT_FLOAT_EQ(e.frames.back(), 0.75f);
    EXPECT_EQ(e.array->GetActiveCount(), 1) << "modulated controls never hold";
}

TEST(CModADSR, ResumeWritesOneBlockOfZerosThenIdles)
{
    Envelope e;
    e.Controls(0.f, 0.f, 0.7f, 0.f);
    e.On();
    e.gate->SetStatic(0, 1.f);
    e.Blocks(2);
    // The gate still reads 1 here, and resuming must not take that for a new note.
    e.adsr->Resume();
    e.Blocks(3);
    for (int i = e.Now() - 3 * kBlock; i < e.Now(); ++i)
        ASSERT_EQ(e.frames[size_t(i)], 0.f);
    EXPECT_EQ(e.array->GetActiveCount(), 0);
    EXPECT_EQ(e.adsr->Envelope()->stage, EnvelopeCurve::kIdle);
}

}  // namespace
