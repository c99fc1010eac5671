/*
 * Compares the sine, saw, triangle and composite oscillators, and the LFO that wraps one of them,
 * with short sequences and closed formulas. Frequencies are mostly simple fractions of the default
 * 44.1 kHz rate, so the phase lands on values that can be checked by hand. Each oscillator carries
 * its phase from sample to sample, so the order and number of reads matter, and reference
 * oscillators are stepped in lockstep with the one under test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sulvex/effect/dsp/CDoubleSineOSC.h"
#include "sulvex/effect/dsp/CSawOSC.h"
#include "sulvex/effect/dsp/CSineOSC.h"
#include "sulvex/effect/dsp/CTriangleOSC.h"
#include "sulvex/effect/dsp/LFO.h"

using namespace DSP::Generators;

namespace {
std::vector<float> take(GeneratorBase& g, int n) {
    std::vector<float> out(n);
    for (float& v : out) v = g.getSample_float();
    return out;
}

void expectSequence(const std::vector<float>& got, const std::vector<float>& want, float tol,
                    const char* what) {
    // ASSERT leaves just this helper, not the calling test; it keeps the loop from indexing past
    // the end of a shorter result.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << what << " sample " << i;
}
}  // namespace

TEST(Generators, QuarterRateSequencesFromReset) {
    CSineOSC sine;
    sine.setFrequency(11025.0);
    // The phase advances before a sample is formed, so the first sine value is the one at a
    // quarter cycle, 1, and not 0.
    expectSequence(take(sine, 8), {1, 0, -1, 0, 1, 0, -1, 0}, 1e-5f, "sine at fs/4");

    CSawOSC saw;
    saw.setFrequency(11025.0);
    // 0.25, 0.5, 0.75, then a phase of exactly 1 kept without wrapping, then 0.25 again.
    expectSequence(take(saw, 6), {0.5f, 0.f, -0.5f, -1.f, 0.5f, 0.f}, 1e-6f, "saw at fs/4");

    CTriangleOSC tri;
    tri.setFrequency(44100.0 / 8.0);
    expectSequence(take(tri, 9), {0.5f, 1, 0.5f, 0, -0.5f, -1, -0.5f, 0, 0.5f}, 1e-6f, "triangle at fs/8");
}

TEST(Generators, FrequencyIsLimitedBelowNyquist) {
    CSineOSC sine;
    CSawOSC saw;
    CTriangleOSC tri;
    for (GeneratorBase* g : std::vector<GeneratorBase*>{&sine, &saw, &tri}) {
        g->setFrequency(30000.0);
        // At the default rate the limit lies 10 Hz under the Nyquist frequency of 22050 Hz.
        EXPECT_DOUBLE_EQ(g->getFrequency(), 22040.0);
    }
}

TEST(Generators, SinePitchAndLevelOverManyPeriods) {
    CSineOSC sine;
    sine.setSampleRate(48000.0);
    sine.setFrequency(1000.0);
    // One second of samples, so the number of upward zero crossings equals the frequency. A
    // crossing next to the end may fall on either side of it, hence the tolerance of 1.
    const int n = 48000;
    int crossings = 0;
    float peak = 0.f, prev = 0.f;
    double sumSq = 0.0;
    for (int i = 0; i < n; ++i) {
        const float v = sine.getSample_float();
        if (prev < 0.f && v >= 0.f) ++crossings;
        peak = std::max(peak, std::fabs(v));
        sumSq += double(v) * v;
        prev = v;
    }
    EXPECT_NEAR(crossings, 1000, 1);
    EXPECT_NEAR(peak, 1.0f, 1e-3f);
    EXPECT_NEAR(std::sqrt(sumSq / n), 1.0 / std::sqrt(2.0), 1e-3);
}

TEST(Generators, DoublePathsRiseAndStayBounded) {
    CSawOSC saw;
    saw.setFrequency(11025.0);
    // The double path gives 2 * phase - 1, the negative of the float path: a phase of 0.25 reads
    // -0.5 here and 0.5 there.
    EXPECT_NEAR(saw.getSample_double(), -0.5, 1e-12);  // rising ramp
    EXPECT_NEAR(saw.getSample_double(), 0.0, 1e-12);

    CSineOSC sine;
    sine.setFrequency(11025.0);
    EXPECT_NEAR(sine.getSample_double(), 1.0, 1e-5);
    EXPECT_NEAR(sine.getSample_double(), 0.0, 1e-5);

    CDoubleAbsSineOSC abs;
    abs.setFrequency(11025.0);
    // The negative half wave is flipped and halved, so the trough of -1 at the third sample reads
    // 0.5.
    const double expected[4] = {1.0, 0.0, 0.5, 0.0};
    for (double e : expected) EXPECT_NEAR(abs.getSample_double(), e, 1e-5);
}

TEST(Generators, StartOffsetQuarterCycleAhead) {
    CTriangleOSC tri;
    tri.setFrequency(44100.0 / 8.0);
    tri.reset();
    // The offset puts the phase at 0.25 after the reset; the first sample then reads phase 0.375,
    // where the triangle falls through 0.5.
    tri.setStartOffset(0.25);
    expectSequence(take(tri, 3), {0.5f, 0.f, -0.5f}, 1e-6f, "triangle after offset 0.25");

    CSineOSC sine;
    sine.setFrequency(1000.0);
    sine.reset();
    sine.setStartOffset(0.25);
    const double w = 1000.0 * 2.0 * M_PI / 44100.0;
    // A quarter cycle ahead turns the sine into a cosine, and k starts at 1 because the phase has
    // moved one step by the first sample.
    for (int k = 1; k <= 4; ++k) EXPECT_NEAR(sine.getSample_float(), std::cos(k * w), 1e-4) << k;
}

TEST(Generators, CompositeSines) {
    CDoubleSineOSC dbl;
    CSineOSC a, b;
    dbl.setFrequency(1000.0);
    a.setFrequency(1000.0);
    b.setFrequency(2000.0);
    for (int i = 0; i < 64; ++i)
        EXPECT_FLOAT_EQ(dbl.getSample_float(), (a.getSample_float() + b.getSample_float()) * 0.5f) << i;

    CDoubleAbsSineOSC abs;
    CSineOSC ref;
    abs.setFrequency(500.0);
    ref.setFrequency(500.0);
    for (int i = 0; i < 200; ++i) {
        const float s = ref.getSample_float();
        EXPECT_FLOAT_EQ(abs.getSample_float(), s >= 0.f ? s : -0.5f * s) << i;
    }
}

TEST(LFOTest, ShapeChanges) {
    LFO lfo;
    GeneratorBase* first = &lfo.oscillator();
    EXPECT_NE(dynamic_cast<CSineOSC*>(first), nullptr);
    lfo.getSample_float();
    lfo.setShape(0);  // same shape: same oscillator, state kept
    EXPECT_EQ(&lfo.oscillator(), first);

    const struct {
        int shape;
        int stored;
    } cases[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {7, 0}, {-1, 0}};
    for (const auto& c : cases) {
        lfo.setShape(c.shape);
        EXPECT_EQ(lfo.getShape(), c.stored) << c.shape;
    }
    lfo.setShape(2);
    EXPECT_NE(dynamic_cast<CSawOSC*>(&lfo.oscillator()), nullptr);
    // Coming from the saw, this shows that an unknown shape swaps the oscillator itself back to a
    // sine, not just the stored number.
    lfo.setShape(7);
    EXPECT_NE(dynamic_cast<CSineOSC*>(&lfo.oscillator()), nullptr);
    EXPECT_EQ(lfo.getShape(), 0);
}

TEST(LFOTest, SyncModesDeriveFrequencyFromTempo) {
    // At 10 bpm a beat lasts 6 s, so mode 6 is one cycle per beat, mode 4 one per four beats and
    // mode 8 four per beat. Modes 9 and 14 are modes 1 and 6 times 1.5; modes 22 and 24 are modes
    // 6 and 8 times 2/3.
    const struct {
        int mode;
        double hz;
    } cases[] = {
        {0, 10.0},        {1, 10.0 / 960},     {4, 10.0 / 240},    {6, 1.0 / 6.0},
        {8, 10.0 / 15},   {14, 0.25},          {22, 0.1111111},    {9, 10.0 / 960 * 1.5},
        {24, 10.0 / 15 * 0.6666667},           {25, 10.0},
    };
    for (const auto& c : cases) {
        LFO lfo;
        lfo.syncMode(c.mode);
        EXPECT_NEAR(lfo.getFrequency(), c.hz, 1e-6) << "mode " << c.mode;
        EXPECT_NEAR(lfo.oscillator().getFrequency(), c.hz, 1e-6) << "mode " << c.mode;
    }
}

TEST(LFOTest, SyncedLfoRestartsOnlyOnFirstSample) {
    LFO synced;
    synced.setShape(LFO::kSaw);
    synced.setSampleRate(44100.0);
    synced.syncMode(8);  // 2/3 Hz at 10 bpm
    CSawOSC reference;
    reference.setFrequency(10.0 / 15.0);
    // Run the saw off its start first: the restart must bring it back to phase 0.
    for (int i = 0; i < 10; ++i) synced.oscillator().getSample_float();
    // A restart on each sample would hold the saw at its first value and fail at i = 1.
    for (int i = 0; i < 1000; ++i)
        ASSERT_FLOAT_EQ(synced.getSample_float(), reference.getSample_float()) << i;
}
