/*
 * Runs the EQ module block by block on a bench whose sources feed its audio and control pins,
 * while queued events set the mode and the on/off switch. PlaySine fills the inputs, runs one
 * block and collects the left output, which SettledDb turns into a level. GetProcessState then
 * shows which path the last block took: 3 for filtering with steady controls, the modulated or
 * bypass state, 2 for a block of zeros, or 0 for sleep. Filter memories and pin states persist
 * between calls on one rig, and several tests depend on that.
 */
#include "pravex/fx/CModEQ.h"

#include "tests/pravex/bench/ModuleBench.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kRate = 48000.f;
constexpr int kBlock = 64;

// The bench is declared first because the members below are initialised from it in declaration
// order. The rig keeps plain pointers to what the bench hands out and does not delete them.
struct EqRig {
    ModuleBench bench{kRate, kBlock};
    CBenchSource* inL = bench.AddSource("InL");
    CBenchSource* inR = bench.AddSource("InR");
    CBenchSource* bass = bench.AddSource("Bass");
    CBenchSource* treble = bench.AddSource("Treble");
    CBenchSource* bassFreq = bench.AddSource("BassFreq");
    CBenchSource* trebleFreq = bench.AddSource("TrebleFreq");
    CModEQ* eq = bench.AddModule<CModEQ>("EQ", 20);

    EqRig(float b, float bf, float t, float tf, int mode, int onOff)
    {
        bench.Connect(inL, "Output", eq, "InputL");
        bench.Connect(inR, "Output", eq, "InputR");
        bench.Connect(bass, "Output", eq, "Bass");
        bench.Connect(treble, "Output", eq, "Treble");
        bench.Connect(bassFreq, "Output", eq, "BassFreq");
        bench.Connect(trebleFreq, "Output", eq, "TrebleFreq");
        bench.Finish();
        bass->SetStatic(0, b);
        treble->SetStatic(0, t);
        bassFreq->SetStatic(0, bf);
        trebleFreq->SetStatic(0, tf);
        // Queued for frame 0, so the first block played already runs with the requested mode and
        // switch position.
        bench.Queue(eq, "Mode", 0, mode);
        bench.Queue(eq, "OnOff", 0, onOff);
    }

    // Runs a sine on both inputs for the given number of blocks; returns the left output.
    std::vector<float> PlaySine(double hz, int blocks, std::vector<float>* input = nullptr)
    {
        std::vector<float> out;
        for (int b = 0; b < blocks; ++b) {
            // The phase is computed from the frame number within this call, so blocks join without
            // a jump: sample 5 of block 2 is frame 133. A new call starts again at phase 0.
            auto fn = [&](int i) { return float(std::sin(2.0 * kPi * hz * (b * kBlock + i) / kRate)); };
            // The first block goes through SetDynamic because a test may have left the inputs
            // static; later blocks just refill the samples.
            if (b == 0) {
                inL->SetDynamic(0, fn);
                inR->SetDynamic(0, fn);
            } else {
                inL->Fill(0, kBlock, fn);
                inR->Fill(0, kBlock, fn);
            }
            bench.RunSingle(eq, 0, kBlock);
            const float* l = ModuleBench::Buffer(eq, "OutputL");
            out.insert(out.end(), l, l + kBlock);
            if (input)
                input->insert(input->end(), inL->Samples(), inL->Samples() + kBlock);
        }
        return out;
    }
};

// Skips the first third as settling time, then relates the mean square to that of a sine,
// amplitude squared over 2. For 300 blocks that drops 6,400 of 19,200 frames. The vector must not
// be empty, as the mean divides by the number of frames.
double SettledDb(const std::vector<float>& out, double amplitude = 1.0)
{
    double acc = 0.0;
    const size_t start = out.size() / 3;
    for (size_t i = start; i < out.size(); ++i)
        acc += double(out[i]) * out[i];
    return 10.0 * std::log10(acc / double(out.size() - start) / (0.5 * amplitude * amplitude));
}

TEST(CModEQ, BassAndTrebleShelvesAtTheirFrequencies)
{
    // The bounds bracket the ideal shelf levels. One section spans +9.31 dB to 20 log10(0.51957) =
    // -5.69 dB, and two sections span +14.89 dB to 2 * 20 log10(0.41893) = -15.11 dB.
    const struct {
        float b, bf, t, tf;
        int mode;
        double hz, minDb, maxDb;
    } cases[] = {
        {1.5f, 0.3f, 0.f, 0.8f, 0, 30.0, 8.0, 9.4},    // bass up below 110 Hz
        {1.5f, 0.3f, 0.f, 0.8f, 0, 8000.0, -5.8, -5.0}, // and normalised down far above
        {1.5f, 0.3f, 0.f, 0.8f, 1, 30.0, 12.5, 15.0},   // two sections: about twice the dB
        {1.5f, 0.3f, 0.f, 0.8f, 1, 8000.0, -15.2, -13.5},
        {0.f, 0.3f, 1.5f, 0.8f, 0, 50.0, -5.8, -5.0},   // treble shelf at 3,520 Hz
        {0.f, 0.3f, 1.5f, 0.8f, 0, 20000.0, 7.5, 9.4},
        {0.f, 0.3f, 0.f, 0.8f, 1, 1000.0, -0.01, 0.01}, // no boost: flat
    };
    for (const auto& c : cases) {
        EqRig rig(c.b, c.bf, c.t, c.tf, c.mode, 1);
        const double db = SettledDb(rig.PlaySine(c.hz, 300));
        EXPECT_GT(db, c.minDb) << c.hz << " Hz, mode " << c.mode;
        EXPECT_LT(db, c.maxDb) << c.hz << " Hz, mode " << c.mode;
        // The flat case expects 3 as well: zero boosts do not put the module into bypass.
        EXPECT_EQ(rig.eq->GetProcessState(), 3);
    }
}

TEST(CModEQ, OffCopiesTheInput)
{
    // Strong boosts in both bands and two sections make a leak from the filters show up against
    // the exact comparison below.
    EqRig rig(1.5f, 0.3f, 1.5f, 0.8f, 1, 0);
    std::vector<float> in;
    const std::vector<float> out = rig.PlaySine(440.0, 10, &in);
    EXPECT_EQ(rig.eq->GetProcessState(), CModEQ::kStateBypass);
    ASSERT_EQ(out.size(), in.size());
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], in[i]) << "frame " << i;
}

TEST(CModEQ, SilentInputsGiveOneBlockOfZerosThenSleep)
{
    EqRig rig(1.5f, 0.3f, 0.f, 0.8f, 0, 1);
    rig.PlaySine(100.0, 20);
    rig.inL->SetStatic(0, 0.f);
    rig.inR->SetStatic(0, 0.f);
    rig.bench.RunSingle(rig.eq, 0, kBlock);
    // The zeros come at once, with no ring-out, although the sine has just charged the filters.
    EXPECT_EQ(rig.eq->GetProcessState(), 2);
    const float* l = ModuleBench::Buffer(rig.eq, "OutputL");
    const float* r = ModuleBench::Buffer(rig.eq, "OutputR");
    for (int i = 0; i < kBlock; ++i) {
        ASSERT_EQ(l[i], 0.f);
        ASSERT_EQ(r[i], 0.f);
    }
    EXPECT_EQ(rig.eq->GetPin(CModEQ::kOutputL)->GetState(), StateStatic);
    // Sleep takes a second silent block; the first one was needed to write the zeros into the
    // output buffers.
    rig.bench.RunSingle(rig.eq, 0, kBlock);
    EXPECT_EQ(rig.eq->GetProcessState(), 0);
    EXPECT_FALSE(rig.eq->IsActive());
    // The next sound starts from cleared filters: the first output frame is x * (1 + gB a) * n.
    rig.PlaySine(100.0, 1);
    EXPECT_EQ(rig.eq->GetProcessState(), 3);
}

TEST(CModEQ, DynamicBoostIsFollowedEverySixteenFrames)
{
    EqRig rig(0.f, 0.3f, 0.f, 0.8f, 0, 1);
    // The bass boost ramps from 0 to 1.5 over the first block and stays there.
    rig.bass->SetDynamic(0, [](int i) { return 1.5f * float(i) / float(kBlock); });
    rig.PlaySine(30.0, 1);
    // The last update of the block read the control at frame 48.
    EXPECT_EQ(rig.eq->GetProcessState(), CModEQ::kStateModulated);
    // The value of frame 48 holds to the end of the block: 10^(0.5 * 1.125) - 1 is about 2.652,
    // well short of the final 4.6234.
    EXPECT_NEAR(rig.eq->Core().GetBassGain(), std::pow(10.0, 0.5 * 1.5 * 48.0 / 64.0) - 1.0, 1e-4);
    // Refilling leaves the control dynamic but constant, so the updates of later blocks settle on
    // 1.5.
    rig.bass->Fill(0, kBlock, [](int) { return 1.5f; });
    const double db = SettledDb(rig.PlaySine(30.0, 300));
    EXPECT_GT(db, 8.0);
    EXPECT_NEAR(rig.eq->Core().GetBassGain(), 4.6234, 1e-3);
}

TEST(CModEQ, ModeEventRetunesBothSections)
{
    EqRig rig(1.5f, 0.3f, 0.f, 0.8f, 0, 1);
    rig.PlaySine(30.0, 4);
    EXPECT_NEAR(rig.eq->Core().GetNormaliser(), 0.51957, 1e-4);
    rig.bench.Queue(rig.eq, "Mode", 0, 1);
    const double db = SettledDb(rig.PlaySine(8000.0, 300));
    EXPECT_NEAR(rig.eq->Core().GetNormaliser(), 0.41893, 1e-4);
    // A single section with the new normaliser would reach just -7.6 dB here, so this level proves
    // that the second section is filtering too.
    EXPECT_LT(db, -13.5);
}

}  // namespace
