#include "pravex/fx/CModChorus.h"

#include "tests/pravex/fxmod/EffectRig.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr float kRate = 48000.f;
constexpr uint32_t kSeed = 4711;

struct Knobs {
    float delay = 1.f, amp = 0.6f, freq = -0.3f, feedback = 0.5f, stereo = 0.7f, dryWet = 0.5f;
};

struct ChorusRig : EffectRig<CModChorus> {
    ChorusRig(int onOff, int mode, const Knobs& k = {})
        : EffectRig("Chorus", 19,
                    {{"Delay", k.delay}, {"Amp", k.amp}, {"Freq", k.freq},
                     {"Feedback", k.feedback}, {"Stereo", k.stereo}, {"DryWet", k.dryWet}},
                    kRate)
    {
        Queue("OnOff", onOff);
        if (mode != 0)
            Queue("Mode", mode);
        // The module's generator draws the LFO start phase from the shared random state.
        CRandom::Seed(kSeed);
    }
};

TEST(CModChorus, OffCopiesTheInput)
{
    ChorusRig rig(0, 0);
    rig.Play(4, Music, MusicR);
    EXPECT_EQ(rig.State(), CModChorus::kStateBypass);
    for (int i = 0; i < rig.played; ++i) {
        ASSERT_EQ(rig.outL[size_t(i)], Music(i)) << "frame " << i;
        ASSERT_EQ(rig.outR[size_t(i)], MusicR(i)) << "frame " << i;
    }
}

// Single and Dual: the module's output is the core's driven directly with the same start phase.
// The Mode event restarts the LFOs, so Dual draws twice.
TEST(CModChorus, OnGivesTheCoreResultInBothModes)
{
    for (int mode : {0, 1}) {
        const Knobs k;
        ChorusRig rig(1, mode, k);
        rig.Play(30, Music, MusicR);
        EXPECT_EQ(rig.State(), mode ? CModChorus::kStateDual : CModChorus::kStateSingle);

        uint32_t x = CRandom::Advance(kSeed);
        if (mode)
            x = CRandom::Advance(x);
        CChorusCore core;
        core.Setup(kRate);
        core.StartLfos(float(x) * 5.9604645e-8f);
        core.SetRate(k.freq);
        const int n = rig.Block();
        std::vector<float> delay(size_t(n), k.delay), amp(size_t(n), k.amp), freq(size_t(n), k.freq),
            fb(size_t(n), k.feedback), st(size_t(n), k.stereo), dw(size_t(n), k.dryWet);
        const CChorusCore::Controls c{delay.data(), amp.data(), freq.data(), fb.data(),
                                      st.data(),    dw.data(),  false};
        const size_t frames = static_cast<size_t>(n);
        std::vector<float> inL(frames), inR(frames), outL(frames), outR(frames);
        double wet = 0.0;
        for (int b = 0; b * n < rig.played; ++b) {
            for (int i = 0; i < n; ++i) {
                inL[size_t(i)] = Music(b * n + i);
                inR[size_t(i)] = MusicR(b * n + i);
            }
            if (mode)
                core.ProcessDual(inL.data(), inR.data(), outL.data(), outR.data(), c, 0, n);
            else
                core.ProcessSingle(inL.data(), inR.data(), outL.data(), outR.data(), c, 0, n);
            for (int i = 0; i < n; ++i) {
                const size_t f = size_t(b * n + i);
                ASSERT_EQ(rig.outL[f], outL[size_t(i)]) << "mode " << mode << " frame " << f;
                ASSERT_EQ(rig.outR[f], outR[size_t(i)]) << "mode " << mode << " frame " << f;
                wet += std::fabs(rig.outL[f] - 0.70840955f * inL[size_t(i)]);
            }
        }
        EXPECT_GT(wet / rig.played, 0.01) << "mode " << mode << ": the wet signal is audible";
    }
}

// A rate of exactly 0 (13.75 Hz) must still move the LFOs on the first change.
TEST(CModChorus, FirstRateOfZeroStillSetsTheLfos)
{
    Knobs k;
    k.freq = 0.f;
    ChorusRig rig(1, 0, k);
    rig.Play(1, Music, MusicR);
    EXPECT_NE(rig.fx->Core().GetLfo(0).GetIncrement(), 0u);
}

// Silent static input with the effect on: the lines ring out (state 10) until the first sample
// of a call is below 2^-31, then one block of zeros (state 2), then idle. Sound restarts it.
TEST(CModChorus, TailRingsOutThenHoldsThenSleepsAndWakes)
{
    for (int mode : {0, 1}) {
        Knobs k;
        k.feedback = 0.9f;
        ChorusRig rig(1, mode, k);
        rig.Play(40, Music, MusicR);
        rig.PlaySilence(1);
        EXPECT_EQ(rig.State(), CModChorus::kStateTail) << "mode " << mode;
        EXPECT_GT(std::fabs(rig.BufferL()[0]) + std::fabs(rig.BufferR()[0]), 1e-4f);
        int blocks = 1;
        while (rig.State() == CModChorus::kStateTail && blocks < 20000) {
            rig.PlaySilence(1);
            ++blocks;
        }
        ASSERT_EQ(rig.State(), 2) << "mode " << mode;
        EXPECT_EQ(rig.OutputState(), StateStatic);
        for (int i = 0; i < rig.Block(); ++i)
            ASSERT_EQ(rig.BufferL()[i], 0.f);
        rig.PlaySilence(1);
        EXPECT_EQ(rig.State(), 0);
        EXPECT_FALSE(rig.fx->IsActive());
        EXPECT_FALSE(rig.fx->LfosStarted());
        rig.Play(1, Music, MusicR);
        EXPECT_EQ(rig.State(), mode ? CModChorus::kStateDual : CModChorus::kStateSingle);
        EXPECT_TRUE(rig.fx->LfosStarted());
    }
}

// Off with silent input: one block of zeros at once, then idle.
TEST(CModChorus, OffWithSilentInputHoldsThenSleeps)
{
    ChorusRig rig(0, 0);
    rig.Play(2, Music, MusicR);
    rig.PlaySilence(1);
    EXPECT_EQ(rig.State(), 2);
    EXPECT_EQ(rig.OutputState(), StateStatic);
    rig.PlaySilence(1);
    EXPECT_EQ(rig.State(), 0);
}

// ClearState(false) empties the lines and keeps the state; ClearState(true) also holds and
// sleeps.
TEST(CModChorus, ClearStateEmptiesTheLines)
{
    Knobs k;
    k.dryWet = 1.f;  // wet only: the output is what the lines hold
    k.feedback = 0.9f;
    ChorusRig rig(1, 0, k);
    rig.Play(40, Music, MusicR);
    rig.fx->ClearState(false);
    EXPECT_EQ(rig.State(), CModChorus::kStateSingle);
    rig.Play(1, [](int) { return 0.f; });  // dynamic zeros: the effect keeps running
    EXPECT_LT(PeakOf(rig.outL, size_t(rig.played - rig.Block()), size_t(rig.played)), 1e-12f);

    ChorusRig held(1, 1, k);
    held.Play(40, Music, MusicR);
    held.fx->ClearState(true);
    EXPECT_EQ(held.State(), 2);
    EXPECT_EQ(held.OutputState(), StateStatic);
    held.Play(1, Music, MusicR);  // no pin change: the block of silence is written
    EXPECT_EQ(PeakOf(held.outL, size_t(held.played - held.Block()), size_t(held.played)), 0.f);
    held.Play(1, Music, MusicR);
    EXPECT_EQ(held.State(), 0);
}

}  // namespace
