#include "pravex/fx/CModCompressor.h"

#include "tests/pravex/fxmod/EffectRig.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr float kRate = 48000.f;

// Knob outputs: 10 x ratio is the slope, 10 x threshold the threshold in dB, 10 x attack and
// release the times in ms.
struct Knobs {
    float ratio = 0.025f, threshold = -2.f, attack = 1.f, release = 10.f, gain = 1.f;
};

struct CompRig : EffectRig<CModCompressor> {
    CompRig(int onOff, const Knobs& k = {})
        : EffectRig("Compressor", 23,
                    {{"Ratio", k.ratio}, {"Threshold", k.threshold}, {"Attack", k.attack},
                     {"Release", k.release}, {"Gain", k.gain}},
                    kRate)
    {
        Queue("OnOff", onOff);
    }
};

float Tone(int frame) { return float(std::sin(kTwoPi * 1000.0 * frame / kRate)); }

// Largest magnitude over [from, to), as a level in dB.
double PeakDb(const std::vector<float>& v, size_t from, size_t to)
{
    return 20.0 * std::log10(double(PeakOf(v, from, to)));
}

// A 1 kHz tone at 0 dBFS on both channels reads 0 dB RMS (the squares are summed), 20 dB over a
// -20 dB threshold. 4:1 settles at a reduction of 15 dB; the make-up adds
// 1 + (0.75 * 20)^2 * 0.003 = 1.675. After the 10 ms attack about 1 - 1/e of the reduction is
// there.
TEST(CModCompressor, SteadyToneAboveThresholdIsReducedByTheRatio)
{
    CompRig rig(1);
    rig.Play(150, Tone);  // 200 ms
    EXPECT_EQ(rig.State(), 3);
    EXPECT_FLOAT_EQ(rig.fx->GetMakeup(), 1.675f);
    const double makeupDb = 20.0 * std::log10(1.675);
    const size_t ms = size_t(kRate / 1000.f);
    const double settled = PeakDb(rig.outL, 150 * ms, 200 * ms) - makeupDb;
    EXPECT_NEAR(settled, -15.0, 0.5);
    const double atAttack = PeakDb(rig.outL, 10 * ms, 12 * ms) - makeupDb;
    EXPECT_LT(atAttack, -6.0);
    EXPECT_GT(atAttack, -12.0);
    EXPECT_NEAR(PeakDb(rig.outR, 150 * ms, 200 * ms) - makeupDb, -15.0, 0.5);
}

// The module's output is the core's gain times the gain pin and the make-up, for both
// detectors (RMS by default, peak with Mode 0).
TEST(CModCompressor, OnGivesTheCoreResult)
{
    const Knobs k{0.05f, -1.5f, 0.3f, 5.f, 0.8f};
    for (int mode : {1, 0}) {
        CompRig rig(1, k);
        if (mode == 0)
            rig.Queue("Mode", 0);
        rig.Play(20, Music, MusicR);
        CCompRmsCore core;
        core.setSampleRate(kRate);
        core.setRatio(double(10.f * k.ratio));
        core.setThresh(double(10.f * k.threshold));
        core.setAttack(double(10.f * k.attack));
        core.setRelease(double(10.f * k.release));
        core.initRuntime();
        const double over = (10.0 * double(k.ratio) - 1.0) * (10.0 * double(k.threshold));
        EXPECT_NEAR(rig.fx->GetMakeup(), 1.0 + over * over * 0.003, 1e-5);
        const double makeup = rig.fx->GetMakeup();
        for (int f = 0; f < rig.played; ++f) {
            const double l = Music(f), r = MusicR(f);
            const double g = mode ? core.process(l, r) : core.CCompCore::process(l, r);
            ASSERT_EQ(rig.outL[size_t(f)], float(((l * g) * double(k.gain)) * makeup))
                << "mode " << mode << " frame " << f;
            ASSERT_EQ(rig.outR[size_t(f)], float(((r * g) * double(k.gain)) * makeup));
        }
    }
}

TEST(CModCompressor, MakeupGain)
{
    const struct { float ratio, threshold, makeup; } cases[] = {
        {0.1f, -3.f, 1.f},          // r = 1: no compression, no make-up
        {0.001f, -3.f, 3.64627f},   // r = 0.01 at -30 dB
        {0.025f, 0.f, 1.f},         // threshold 0 dB
    };
    for (const auto& c : cases) {
        Knobs k;
        k.ratio = c.ratio;
        k.threshold = c.threshold;
        CompRig rig(1, k);
        rig.Play(1, Music);
        EXPECT_NEAR(rig.fx->GetMakeup(), c.makeup, 1e-4f) << c.ratio << " " << c.threshold;
    }
}

// Off, the main volume still applies: Gain 0.5 halves the signal exactly.
TEST(CModCompressor, OffAppliesTheGainOnly)
{
    Knobs k;
    k.gain = 0.5f;
    CompRig rig(0, k);
    rig.Play(4, Music, MusicR);
    EXPECT_EQ(rig.State(), CModCompressor::kStateBypass);
    for (int i = 0; i < rig.played; ++i) {
        ASSERT_EQ(rig.outL[size_t(i)], Music(i) * 0.5f) << "frame " << i;
        ASSERT_EQ(rig.outR[size_t(i)], MusicR(i) * 0.5f) << "frame " << i;
    }
}

// Silent inputs or a static Gain of 0: one block of zeros, then idle. When sound returns the
// detector starts again from no gain reduction.
TEST(CModCompressor, SilenceOrZeroGainHoldsThenSleeps)
{
    CompRig muted(1);
    muted.Play(4, Tone);
    muted.SetControl("Gain", 0.f);
    muted.Play(1, Tone);
    EXPECT_EQ(muted.State(), 2);
    EXPECT_EQ(muted.OutputState(), StateStatic);
    EXPECT_EQ(PeakOf(muted.outL, size_t(muted.played - muted.Block()), size_t(muted.played)), 0.f);
    muted.Play(1, Tone);
    EXPECT_EQ(muted.State(), 0);

    CompRig rig(1);
    rig.Play(20, Tone);
    EXPECT_GT(rig.fx->Core().getEnvDB(), 10.0);
    rig.PlaySilence(1);
    EXPECT_EQ(rig.State(), 2);
    EXPECT_EQ(rig.OutputState(), StateStatic);
    rig.PlaySilence(1);
    EXPECT_EQ(rig.State(), 0);
    rig.Play(1, [](int) { return 0.f; });  // dynamic input wakes the module...
    EXPECT_EQ(rig.State(), 3);
    EXPECT_LT(rig.fx->Core().getEnvDB(), 1e-20);  // ...and the detector starts afresh
}

}  // namespace
