/*
 * Renders CModLFO in blocks and judges the rate by counting zero crossings, the level by peaks and
 * the timing by the phase of its wave table. The Lfo fixture connects static sources to the three
 * control pins; Start sets them and queues the waveform and the switch-on, and Blocks runs the
 * array and collects the output in frames. Queued events take effect when the next block runs, so
 * a test queues first, renders, and then reads the table or the frames.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "pravex/bench/ModuleBench.h"
#include "pravex/fx/dsp/CRandom.h"
#include "pravex/modules/CModLFO.h"

namespace {

constexpr float kRate = 44100.f;
constexpr int kBlock = 128;

// One LFO (instance 0 of a three-LFO array) with static sources on "Pitch", "Volume" and "Offset".
struct Lfo {
    // Mode 0 reads the pitch in steps of 0.1 per octave with 0.5 at 440 Hz; mode 1 reads it
    // directly in hertz.
    explicit Lfo(int mode = 0)
    {
        array = bench.AddArray<CModLFO>("LFO", 3);
        array->CreateModules(3);
        lfo = array->GetInstance(0);
        lfo->SetMode(mode);
        pitch = bench.AddSource("Pitch");
        volume = bench.AddSource("Volume");
        offset = bench.AddSource("Offset");
        bench.Connect(pitch, "Output", lfo, "Pitch");
        bench.Connect(volume, "Output", lfo, "Volume");
        bench.Connect(offset, "Output", lfo, "Offset");
        bench.Finish();
        out = ModuleBench::Buffer(lfo, "Output");
    }
    void Start(float p, int waveform, float vol = 1.f)
    {
        pitch->SetStatic(0, p);
        volume->SetStatic(0, vol);
        offset->SetStatic(0, 0.f);
        bench.Queue(lfo, "Waveform", 0, waveform);
        bench.Queue(lfo, "OnOff", 0, 1);
    }
    void Blocks(int n)
    {
        for (int i = 0; i < n; ++i) {
            bench.RunArray(array, 0, kBlock);
            frames.insert(frames.end(), out, out + kBlock);
        }
    }
    int Now() const { return int(frames.size()); }
    // Rising zero crossings from frame from on.
    int RisingCrossings(int from = 0) const
    {
        int n = 0;
        // A crossing needs a negative frame followed by one at or above zero. A sine that starts
        // at phase 0 is therefore not counted until its second cycle begins.
        for (size_t i = size_t(from) + 1; i < frames.size(); ++i)
            n += frames[i - 1] < 0.f && frames[i] >= 0.f;
        return n;
    }
    float Peak(int from = 0) const
    {
        float p = 0.f;
        for (size_t i = size_t(from); i < frames.size(); ++i)
            p = std::max(p, std::fabs(frames[i]));
        return p;
    }

    ModuleBench bench{kRate, kBlock};
    CPolyModuleT<CModLFO>* array = nullptr;
    CModLFO* lfo = nullptr;
    CBenchSource *pitch = nullptr, *volume = nullptr, *offset = nullptr;
    const float* out = nullptr;
    std::vector<float> frames;
};

// 345 blocks are 44160 frames, about 1.001 s, so the number of crossings is close to the rate in
// hertz.
constexpr int kSecond = 345;  // blocks of 128 frames in just over one second

TEST(CModLFO, PitchSetsTheRateInOctavesOfTenthUnits)
{
    struct Case { float pitch; int mode; double hz; };
    // In mode 0 the pitch 0.2 is three octaves below 440 Hz, giving 55 Hz, and 0.0 is five octaves
    // below, giving 13.75 Hz.
    for (const Case& c : {Case{0.5f, 0, 440.0}, Case{0.6f, 0, 880.0}, Case{0.2f, 0, 55.0},
                          Case{0.0f, 0, 13.75}, Case{0.5f, 1, 0.5}, Case{100.f, 1, 100.0}}) {
        Lfo l(c.mode);
        l.Start(c.pitch, 0);
        l.Blocks(kSecond);
        const double seconds = double(l.Now()) / kRate;
        // The margin covers the uncounted start and a cycle cut off at the end of the run.
        EXPECT_NEAR(l.RisingCrossings(), c.hz * seconds, 1.5) << c.pitch << " mode " << c.mode;
        EXPECT_NEAR(l.Peak(), 1.f, 0.01f);
    }
}

TEST(CModLFO, ShapesAtLowRateAndTheirLevels)
{
    // 13.75 Hz: long periods; the pulse stays sharp, every shape spans -1..1.
    for (int waveform = 0; waveform <= 7; ++waveform) {
        Lfo l;
        l.Start(0.f, waveform);
        // 5120 frames are about 1.6 periods at 13.75 Hz, enough for a shape to reach both of its
        // extremes.
        l.Blocks(40);
        const auto [lo, hi] = std::minmax_element(l.frames.begin(), l.frames.end());
        EXPECT_NEAR(*hi, 1.f, 0.02f) << waveform;
        EXPECT_NEAR(*lo, -1.f, 0.02f) << waveform;
        if (waveform == 4) {
            // The pulse must jump straight between its two levels; a single value in between would
            // mean that its edges are interpolated.
            for (float v : l.frames)
                ASSERT_TRUE(v == 1.f || v == -1.f) << v;
        }
    }
}

TEST(CModLFO, HighPitchesFadeTheTableShapesOnly)
{
    struct Case { float pitch; int waveform; float peak; float tolerance; };
    // A pitch of 0.895 is about 6.8 kHz, where the sine is faded to half, and 0.95 is nearly 10
    // kHz, where table shapes must be exactly zero. Waveforms 9 and 10 don't come from the table
    // and keep their level.
    const Case cases[] = {{0.895f, 0, 0.5f, 0.02f}, {0.95f, 0, 0.f, 0.f},
                          {0.95f, 4, 0.f, 0.f},     {0.95f, 9, 1.f, 0.05f},
                          {0.95f, 10, 1.f, 0.3f}};
    for (const Case& c : cases) {
        // A fixed seed makes the peaks of the random waveforms the same on each run.
        CRandom::Seed(12345);
        Lfo l;
        l.Start(c.pitch, c.waveform);
        l.Blocks(20);
        EXPECT_NEAR(l.Peak(), c.peak, c.tolerance) << c.pitch << " wave " << c.waveform;
        for (float v : l.frames)
            ASSERT_TRUE(std::isfinite(v));
    }
}

TEST(CModLFO, OutOfRangeAndNaNPitchesGiveFiniteBoundedOutput)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 2.0 would be 15 octaves above 440 Hz, far beyond half the sample rate. The waveform list
    // also holds a negative number.
    for (float p : {-1.f, -5.f, nan, 2.f, 50.f})
        for (int waveform : {0, 1, 4, 8, 9, 10, 11, -3}) {
            Lfo l;
            l.Start(p, waveform);
            l.Blocks(4);
            for (float v : l.frames)
                ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= 2.5f) << p << " " << waveform;
        }
    // A NaN pitch plays at pitch 0 (13.75 Hz).
    Lfo l;
    l.Start(nan, 0);
    l.Blocks(kSecond);
    EXPECT_NEAR(l.RisingCrossings(), 13.75 * l.Now() / kRate, 1.5);
}

TEST(CModLFO, SyncRestartsTableWavesAtTheEventFrame)
{
    Lfo l;
    l.Start(0.3f, 0);  // 110 Hz sine
    l.Blocks(3);
    l.bench.Queue(l.lfo, "Sync", 40, 1);
    const int sync = l.Now() + 40;
    l.Blocks(1);
    // The phase moves on before the table is read, so the first frame after a restart is one step
    // into the sine, about 0.0157, and not zero.
    const float firstStep = float(std::sin(2.0 * M_PI * 110.0 / kRate));
    EXPECT_NEAR(l.frames[size_t(sync)], firstStep, 1e-3);
    // After the restart at frame 40 the remaining 88 frames add one increment apiece.
    EXPECT_NEAR(l.lfo->Table().GetPhase(), uint32_t((kBlock - 40) * l.lfo->Table().GetIncrement()), 1.0);

    // Repeated value 1 restarts again; value 0 and Free = 1 do nothing.
    l.bench.Queue(l.lfo, "Sync", 10, 1);
    l.Blocks(1);
    EXPECT_NEAR(l.frames[size_t(l.Now() - kBlock + 10)], firstStep, 1e-3);
    const uint32_t before = l.lfo->Table().GetPhase();
    l.bench.Queue(l.lfo, "Sync", 0, 0);
    l.Blocks(1);
    // The phase is a 32-bit number whose overflow is one full cycle, so the expected value is cut
    // to 32 bits in the same way.
    EXPECT_EQ(l.lfo->Table().GetPhase(), uint32_t(before + kBlock * l.lfo->Table().GetIncrement()));
    l.bench.Queue(l.lfo, "Free", 0, 1);
    l.bench.Queue(l.lfo, "Sync", 5, 1);
    // The phase can still be read here, since the queued events are not applied before the block
    // runs.
    const uint32_t free = l.lfo->Table().GetPhase();
    l.Blocks(1);
    EXPECT_EQ(l.lfo->Table().GetPhase(), uint32_t(free + kBlock * l.lfo->Table().GetIncrement()));
}

TEST(CModLFO, OffOrSilentVolumeWritesOneBlockOfZerosThenIdles)
{
    for (bool byVolume : {false, true}) {
        Lfo l;
        l.Start(0.4f, 1);
        l.Blocks(2);
        // Makes sure there was a signal, or the zeros checked below would prove nothing.
        ASSERT_GT(l.Peak(), 0.5f);
        if (byVolume)
            l.volume->SetStatic(0, 0.f);
        else
            l.bench.Queue(l.lfo, "OnOff", 0, 0);
        const int off = l.Now();
        l.Blocks(3);
        for (size_t i = size_t(off); i < l.frames.size(); ++i)
            ASSERT_EQ(l.frames[i], 0.f) << i;
        EXPECT_EQ(l.array->GetActiveCount(), 0) << byVolume;
        EXPECT_EQ(l.lfo->GetProcessState(), kStateIdle);
        // Switched on again after it went idle, the wave starts over at phase 0.
        if (byVolume)
            l.volume->SetStatic(0, 1.f);
        else
            l.bench.Queue(l.lfo, "OnOff", 0, 1);
        l.Blocks(1);
        // Exactly one block of increments from zero shows that the phase was reset and didn't go
        // on from where it stopped.
        EXPECT_EQ(l.lfo->Table().GetPhase(), uint32_t(kBlock * l.lfo->Table().GetIncrement()));
        EXPECT_EQ(l.frames[size_t(l.Now() - kBlock)], l.frames[0]) << "same start as the first";
    }
}

TEST(CModLFO, SampleHoldAndRandomPeriods)
{
    {
        Lfo l(1);
        l.Start(1.f, 9);  // 1 Hz
        l.Blocks(1);
        // The wave takes two values per cycle: 44100 / (2 * 1 Hz) = 22050 frames.
        EXPECT_EQ(l.lfo->GetSampleHoldPeriod(), 22050);
    }
    {
        Lfo l(1);
        l.Start(30000.f, 9);  // above fs/2: a new value every frame
        l.Blocks(1);
        // 44100 / 60000 is below one frame, so the period is held at its minimum of 1.
        EXPECT_EQ(l.lfo->GetSampleHoldPeriod(), 1);
        int changes = 0;
        for (int i = 1; i < kBlock; ++i)
            changes += l.frames[size_t(i)] != l.frames[size_t(i - 1)];
        // 127 neighbouring pairs are compared; the margin allows a few random values to come out
        // equal.
        EXPECT_GT(changes, kBlock - 4);
    }
    {
        CRandom::Seed(777);
        Lfo l(1);
        l.Start(441.f, 10);  // period 50 frames; ramps from 0 to its first target
        l.Blocks(1);
        ASSERT_EQ(l.lfo->GetRandomPeriod(), 50);
        const float step = l.frames[0];
        // 44100 / (2 * 441) = 50 frames. The ramp starts from 0, so frame i holds i + 1 steps and
        // frame 49 reaches the target.
        for (int i = 1; i < 50; ++i)
            ASSERT_NEAR(l.frames[size_t(i)], step * float(i + 1), 1e-5) << i;
        // A step of zero would satisfy the ramp check without any ramp.
        ASSERT_NE(step, 0.f);
    }
}

TEST(CModLFO, WaveformChangesKeepThePhase)
{
    Lfo l;
    l.Start(0.2f, 0);
    l.Blocks(2);
    // Taken before the switch to Lorenz; the table must still hold this phase afterwards and go on
    // from it when shape 3 is chosen.
    const uint32_t phase = l.lfo->Table().GetPhase();
    l.bench.Queue(l.lfo, "Waveform", 0, 8);  // Lorenz leaves the table alone
    l.Blocks(2);
    EXPECT_EQ(l.lfo->Table().GetPhase(), phase);
    l.bench.Queue(l.lfo, "Waveform", 0, 3);  // back to a table shape at the same rate
    l.Blocks(1);
    EXPECT_EQ(l.lfo->Table().GetShape(), 3);
    EXPECT_EQ(l.lfo->Table().GetPhase(), uint32_t(phase + kBlock * l.lfo->Table().GetIncrement()));
}

TEST(CModLFO, ModulatedPitchIsReadOncePerStretch)
{
    Lfo l;
    l.Start(0.5f, 0);
    // Start left the pitch at a static 0.5, which is 440 Hz. Counting 880 crossings a second shows
    // that the dynamic value is the one played.
    l.pitch->SetDynamic(0, [](int) { return 0.6f; });
    l.Blocks(kSecond);
    EXPECT_EQ(l.lfo->GetProcessState(), CModLFO::kStateModulated);
    EXPECT_NEAR(l.RisingCrossings(), 880.0 * l.Now() / kRate, 2.0);
}

}  // namespace
