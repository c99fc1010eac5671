#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pravex/fx/dsp/FFTReal.h"
#include "pravex/modules/CLFOWaveTable.h"

namespace {

constexpr int N = CLFOWaveTable::kLength;

// Magnitude of harmonic k of a table (its first N entries), in units of the raw amplitude.
double Harmonic(const float* table, int k)
{
    FFTReal fft(N);
    std::vector<float> spectrum(N);
    fft.Forward(spectrum.data(), table);
    const double re = spectrum[size_t(k)];
    const double im = k < N / 2 ? spectrum[size_t(N / 2 + k)] : 0.0;
    return std::sqrt(re * re + im * im) * 2.0 / N;
}

TEST(CLFOWaveTable, RawCyclesAtKnownPoints)
{
    struct Case { int shape; int j; float value; };
    const Case cases[] = {
        {0, 0, 0.f}, {0, 64, 1.f}, {0, 192, -1.f},            // Sine
        {1, 0, 1.f}, {1, 128, 0.f}, {1, 255, -1.f + 2.f / N},  // Saw
        {2, 0, 0.f}, {2, 127, 1.f - 2.f / N}, {2, 128, -1.f},  // Ramp
        {3, 64, 1.f}, {3, 192, -1.f}, {3, 255, -4.f / N},      // Triangle
        {4, 127, 1.f}, {4, 128, -1.f},                          // Pulse
        {5, 63, 1.f}, {5, 64, -1.f}, {6, 31, 1.f}, {6, 32, -1.f},
        {7, 127, 2.f / N}, {7, 128, -1.f}, {7, 255, -2.f / N},  // TriSaw
    };
    for (const Case& c : cases)
        EXPECT_NEAR(CLFOWaveTable::Table(c.shape, 0)[c.j], c.value, 1e-6) << c.shape << "/" << c.j;
    for (int shape = 0; shape < CLFOWaveTable::kShapes; ++shape) {
        const int levels = shape == 0 ? 1 : CLFOWaveTable::kLevels;
        for (int l = 0; l < levels; ++l)
            ASSERT_EQ(CLFOWaveTable::Table(shape, l)[N], CLFOWaveTable::Table(shape, l)[0]);
    }
}

// Level l keeps the harmonics 1..K(l) and drops the rest; from level 13 on only the mean is left.
TEST(CLFOWaveTable, LevelsAreBandLimited)
{
    struct Case { int level; int keep; };
    const Case cases[] = {{1, 23}, {2, 16}, {3, 11}, {4, 8}, {6, 4}, {9, 1}, {12, 1}};
    for (int shape : {1, 2, 4, 5, 7}) {
        const float* raw = CLFOWaveTable::Table(shape, 0);
        for (const Case& c : cases) {
            const float* t = CLFOWaveTable::Table(shape, c.level);
            if (Harmonic(raw, c.keep) > 1e-3) {
                EXPECT_NEAR(Harmonic(t, c.keep), Harmonic(raw, c.keep), 1e-4)
                    << shape << " level " << c.level;
            }
            for (int k = c.keep + 1; k <= N / 2; ++k)
                ASSERT_LT(Harmonic(t, k), 1e-5) << shape << " level " << c.level << " bin " << k;
        }
    }
    struct Mean { int shape; float mean; };
    for (const Mean& m : {Mean{3, 0.f}, Mean{4, 0.f}, Mean{7, 0.f}, Mean{5, -0.5f},
                          Mean{6, -0.75f}, Mean{1, 1.f / N}, Mean{2, -1.f / N}})
        for (int l : {13, 23})
            for (int j = 0; j <= N; j += 17)
                ASSERT_NEAR(CLFOWaveTable::Table(m.shape, l)[j], m.mean, 1e-5) << m.shape;
}

TEST(CLFOWaveTable, LookupLevelsAndCrossfades)
{
    struct Case { int index; int level; int weight; };
    const Case cases[] = {{0, 0, 255},      {18431, 0, 255},   {18432, 1, 255},
                          {19328, 1, 255},  {19329, 1, 254},   {19455, 1, 128},
                          {19456, 2, 127},  {19584, 2, 0},     {19585, 2, 255},
                          {31743, 13, 128}, {31744, 14, 127},  {32767, 14, 255}};
    for (const Case& c : cases) {
        EXPECT_EQ(CLFOWaveTable::Lookup(c.index).level, c.level) << c.index;
        EXPECT_EQ(CLFOWaveTable::Lookup(c.index).crossfade, c.weight) << c.index;
    }
    EXPECT_FLOAT_EQ(CLFOWaveTable::Lookup(0).normalizedFrequency, std::ldexp(1.f, -17));
    EXPECT_FLOAT_EQ(CLFOWaveTable::Lookup(16384).normalizedFrequency, std::ldexp(1.f, -9));
    EXPECT_LT(CLFOWaveTable::Lookup(32767).normalizedFrequency, 0.5f);
}

TEST(CLFOWaveTable, SelectionAndReads)
{
    CLFOWaveTable t(44100);
    EXPECT_NEAR(t.GetIncrementPerHz(), std::ldexp(1.0, 32) / 44100.0, 1.0);

    t.Select(25000, 0);  // Sine: one table, never a crossfade
    EXPECT_EQ(t.GetLevel(), 0);
    EXPECT_FALSE(t.IsCrossfading());
    t.SetIncrementHz(0.f);
    t.ResetPhase();
    // A quarter cycle per sample reads the sine at 90, 180, 270 and 360 degrees exactly.
    for (float expected : {1.f, 0.f, -1.f, 0.f}) {
        t.SetIncrementHz(44100.f / 4.f);
        EXPECT_NEAR(t.ReadSample(), expected, 1e-6);
    }

    t.Select(19456, 1);  // half-way through the switch from level 1 to 2
    EXPECT_EQ(t.GetLevel(), 2);
    EXPECT_TRUE(t.IsCrossfading());
    EXPECT_NEAR(t.GetCrossfadeWeight(), 1.f - 127.f / 255.f, 1e-6);
    t.Select(100, 4);  // level 0 of a pulse: sharp edges
    EXPECT_TRUE(t.IsNaive());
    t.Select(100, 3);  // a triangle is interpolated
    EXPECT_FALSE(t.IsNaive());

    // Pulse at level 0 read half-way between entries 127 and 128: no interpolation.
    const uint32_t half = (127u << 24) + (1u << 23);
    // Step the phase to exactly 'half' through SetIncrementHz with the increment per Hz.
    CLFOWaveTable probe(44100);
    probe.SelectRaw(4);
    probe.SetIncrementHz(float(half) / probe.GetIncrementPerHz());
    const uint32_t landed = probe.GetIncrement();
    const float v = probe.ReadSample();
    EXPECT_EQ(landed >> 24, 127u);
    EXPECT_EQ(v, 1.f);
    probe.SelectRaw(3);  // the triangle between its entries is interpolated
    probe.ResetPhase();
    const float tri = probe.ReadSample();
    const float* tt = CLFOWaveTable::Table(3, 0);
    const float frac = float(landed & 0xFFFFFF) / float(1 << 24);
    EXPECT_NEAR(tri, tt[127] + (tt[128] - tt[127]) * frac, 1e-6);

    // The increment of a lookup entry is its normalised frequency in 32-bit fixed point.
    for (int index : {0, 18432, 30000, 32767}) {
        t.SetIncrementFromEntry(index);
        const double expected = double(CLFOWaveTable::Lookup(index).normalizedFrequency) * 4294967296.0;
        EXPECT_NEAR(double(t.GetIncrement()), expected, 512.0 + expected * 1e-6) << index;
    }
}

}  // namespace
