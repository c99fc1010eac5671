/*
 * Checks the wavetables and the way a pitch selects among them. The table tests read single
 * samples and use an FFT to find which harmonics each table keeps. The table set tests call
 * SelectTables with a pitch and then inspect the record, table, increment and crossfade it left in
 * the oscillators. SelectTables must run before those are read, since setting wave or ratio alone
 * does not choose a table.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pravex/fx/dsp/FFTReal.h"
#include "pravex/modules/COscTableSet.h"
#include "pravex/modules/COscWaveTable.h"

namespace {

// One cycle has N samples, and each table holds one more at index N that repeats the first.
constexpr int N = COscWaveTable::kLength;

double Harmonic(const float* table, int k)
{
    // The spectrum holds the real parts from index 0 and the imaginary parts from N / 2, so k must
    // be at least 1: for k 0 the imaginary index would hit the real part of bin N / 2. The 2 / N
    // scale turns a bin into the amplitude of its sine.
    FFTReal fft(N);
    std::vector<float> spectrum(N);
    fft.Forward(spectrum.data(), table);
    const double re = spectrum[size_t(k)];
    const double im = k < N / 2 ? spectrum[size_t(N / 2 + k)] : 0.0;
    return std::sqrt(re * re + im * im) * 2.0 / N;
}

// Highest harmonic a table keeps (0 when it is silent).
int HighestHarmonic(const float* table)
{
    // Scanning down from the top returns the first harmonic above the 1e-5 noise floor.
    for (int k = N / 2; k >= 1; --k)
        if (Harmonic(table, k) > 1e-5)
            return k;
    return 0;
}

TEST(COscWaveTable, NaiveCyclesAtHalfScale)
{
    struct Case { int wave; int i; float value; };
    // Indexes sit at peaks and on both sides of jumps. The saw climbs to 0.5 * 127 / 128 at sample
    // 127 and drops to -0.5 at 128. The narrow pulses are shifted to average zero: 64 samples at
    // -0.75 balance 192 at 0.25.
    const Case cases[] = {
        {0, 64, 0.5f},    {0, 192, -0.5f},                                    // Sine
        {1, 0, 0.f},      {1, 127, 0.5f * 127.f / 128.f}, {1, 128, -0.5f},    // Saw
        {1, 255, -0.5f / 128.f},
        {2, 64, 0.5f},    {2, 192, -0.5f},                                    // Triangle
        {3, 127, -0.5f},  {3, 128, 0.5f},                                     // Pulse
        {4, 63, -0.75f},  {4, 64, 0.25f}, {5, 31, -0.875f}, {5, 32, 0.125f},  // HPulse, QPulse
        {6, 0, 0.5f},     {6, 127, 0.5f / 128.f}, {6, 128, -0.5f},           // TriSaw
    };
    for (const Case& c : cases)
        EXPECT_NEAR(COscWaveTable::Table(c.wave, 0)[c.i], c.value, 1e-6) << c.wave << "/" << c.i;
    // The sine is checked on table 0 only. The repeated sample at N lets a read between the last
    // and first sample interpolate without wrapping its index.
    for (int wave = 0; wave < COscWaveTable::kWaves; ++wave)
        for (int t = 0; t < (wave == 0 ? 1 : COscWaveTable::kTables); ++t)
            ASSERT_EQ(COscWaveTable::Table(wave, t)[N], COscWaveTable::Table(wave, t)[0]);
    // The pulses have no offset.
    for (int wave : {3, 4, 5}) {
        double mean = 0.0;
        for (int i = 0; i < N; ++i)
            mean += COscWaveTable::Table(wave, 0)[i];
        EXPECT_NEAR(mean / N, 0.0, 1e-6) << wave;
    }
}

TEST(COscWaveTable, TablesKeepFewerHarmonicsHalfAnOctaveApart)
{
    // Each entry is 128 / 2^(t / 2) rounded to the nearest whole harmonic: table 1 has 90.5 and
    // keeps 91, table 3 has 45.25 and keeps 45. Tables past 16 are expected to be silent.
    const int keep[] = {128, 91, 64, 45, 32, 23, 16, 11, 8, 6, 4, 3, 2, 1, 1, 1, 1};
    for (int wave : {1, 3, 6}) {
        const float* naive = COscWaveTable::Table(wave, 0);
        for (int t = 1; t < COscWaveTable::kTables; ++t) {
            const float* table = COscWaveTable::Table(wave, t);
            const int expected = t <= 16 ? keep[t] : 0;
            const int highest = HighestHarmonic(table);
            // A pulse has no even harmonics, so where the limit falls on one, such as 64, the
            // table can only be checked for not exceeding it.
            if (expected > 0 && Harmonic(naive, expected) > 1e-3) {
                EXPECT_EQ(highest, expected) << "wave " << wave << " table " << t;
            }
            EXPECT_LE(highest, expected) << "wave " << wave << " table " << t;
            if (highest > 0) {
                // The last harmonic kept has its full level, so the tables cut off sharply and do
                // not taper.
                EXPECT_NEAR(Harmonic(table, highest), Harmonic(naive, highest), 1e-4);
            }
        }
    }
}

TEST(COscWaveTable, LookupRecords)
{
    struct Case { int index; int table; int weight; };
    // A record is 1/2048 octave and a table spans 1024 of them. Table 1 starts at 18432, where the
    // frequency is 2^(18432 / 2048 - 17) = 1/256 of the sample rate, and table 2 at 19456. The
    // crossfade runs on past that border to 19584, and 19585 is back at 255.
    const Case cases[] = {{18431, 0, 255}, {18432, 1, 255}, {19455, 1, 128}, {19456, 2, 127},
                          {19584, 2, 0},   {19585, 2, 255}, {32767, 14, 255}};
    for (const Case& c : cases) {
        EXPECT_EQ(COscWaveTable::Lookup(c.index).table, c.table) << c.index;
        EXPECT_EQ(COscWaveTable::Lookup(c.index).crossfade, c.weight) << c.index;
    }
    EXPECT_FLOAT_EQ(COscWaveTable::Lookup(18432).normalizedFrequency, 1.f / 256.f);
}

// Played frequency in Hz of oscillator 0.
double Hz(COscTableSet& set, float fs) { return set.Oscillator(0).increment * double(fs) / 4294967296.0; }

TEST(COscTableSet, PitchSelectsRecordTableAndFrequency)
{
    struct Case { float fs; int record; double hz; };
    // Position is 20480 * p plus an offset that depends on the rate: 10240 + 10962.675 gives
    // record 21202 at 44100 Hz. A higher rate lowers the offset, hence 20952 at 48000 Hz.
    for (const Case& c : {Case{44100.f, 21202, 439.90}, Case{48000.f, 20952, 439.96}}) {
        COscTableSet set(c.fs);
        set.Oscillator(0).wave = 1;
        set.count = 1;
        set.SelectTables(0.5f);
        EXPECT_EQ(int(set.Position(0.5f)), c.record) << c.fs;
        EXPECT_EQ(set.Oscillator(0).tableIndex, COscWaveTable::Lookup(c.record).table);
        EXPECT_NEAR(Hz(set, c.fs), c.hz, 0.01) << c.fs;
        EXPECT_FALSE(set.Oscillator(0).IsCrossfading());
    }
    COscTableSet set(44100.f);
    EXPECT_NEAR(set.lookupOffset, 10962.675f, 1e-3f);
    EXPECT_EQ(set.Oscillator(0).tableIndex, 0);
}

// The highest harmonic kept is rounded to the nearest whole one, so at the top of a table's
// half-octave it may reach a few per cent past fs/2; never more.
TEST(COscTableSet, SelectedTablesStayBelowNyquist)
{
    // Measured once per table up front, because each harmonic tested costs a whole FFT.
    int highestOf[COscWaveTable::kTables];
    for (int t = 0; t < COscWaveTable::kTables; ++t)
        highestOf[t] = HighestHarmonic(COscWaveTable::Table(1, t));
    for (float fs : {44100.f, 96000.f}) {
        COscTableSet set(fs);
        set.Oscillator(0).wave = 1;
        // The sweep goes past both ends of the 0 to 1 pitch range.
        for (float p = -0.2f; p <= 1.2f; p += 0.013f) {
            set.SelectTables(p);
            const double hz = Hz(set, fs);
            const int highest = highestOf[set.Oscillator(0).tableIndex];
            // The worst rounding in reach is about 6 percent: table 9 keeps 6 harmonics where 5.66
            // would end exactly at fs / 2. The factor 1.07 just covers it.
            EXPECT_LE(highest * hz, fs * 0.5 * 1.07) << "pitch " << p << " at " << fs;
        }
    }
}

TEST(COscTableSet, CrossfadeNaiveAndSineRules)
{
    COscTableSet set(44100.f);
    COscWaveTable& osc = set.Oscillator(0);
    // Position p for a record: (record + 0.5 - offset) / 20480.
    auto pitchOf = [&](int record) { return (float(record) + 0.5f - set.lookupOffset) / 20480.f; };
    osc.wave = 1;
    struct Case { int record; int table; int second; float x; };
    // The half record in pitchOf aims at the middle of a record, so float rounding cannot land on
    // its neighbour. Below the border the second table is the next one up, above it the one
    // before. At 19456 the weight 127 reads as (255 - 127) / 255.
    for (const Case& c : {Case{19455, 1, 2, 128.f / 255.f}, Case{19456, 2, 1, 128.f / 255.f},
                          Case{19584, 2, 1, 1.f}}) {
        set.SelectTables(pitchOf(c.record));
        EXPECT_EQ(osc.tableIndex, c.table) << c.record;
        EXPECT_TRUE(osc.IsCrossfading());
        EXPECT_EQ(osc.GetSecondTable(), COscWaveTable::Table(1, c.second)) << c.record;
        EXPECT_NEAR(osc.GetCrossfadeWeight(), c.x, 1e-6) << c.record;
    }
    // A sine has one harmonic and needs no band limiting, so table 0 serves at every pitch.
    osc.wave = 0;
    for (float p : {-0.5f, 0.2f, 0.5f, 0.9f}) {
        set.SelectTables(p);
        EXPECT_FALSE(osc.IsCrossfading());
        EXPECT_FALSE(osc.IsNaive());
        EXPECT_EQ(osc.GetTable(), COscWaveTable::Table(0, 0));
    }
    // A saw below fs/256 is naive: it steps from 127 to 128 without an interpolated slope.
    osc.wave = 1;
    set.SelectTables(0.2f);
    ASSERT_TRUE(osc.IsNaive());
    // The top 8 bits pick the sample and the lower 24 are the fraction. ReadSample advances first,
    // so starting at 126.5 it reads 127.5, which must return sample 127 unblended. The next read,
    // at 128.5, averages samples 128 and 129.
    osc.accumulator = (126u << 24) + (1u << 23);
    osc.increment = 1u << 24;
    EXPECT_EQ(osc.ReadSample(), COscWaveTable::Table(1, 0)[127]);
    EXPECT_NEAR(osc.ReadSample(), -0.5f + 0.5f / 256.f, 1e-6) << "interpolated after the jump";
}

TEST(COscTableSet, UnisonRatiosAndOutOfRangePitches)
{
    COscTableSet set(44100.f);
    set.count = 3;
    set.ratio[0] = 1.f;
    set.ratio[1] = 1.01f;
    set.ratio[2] = 0.99f;
    set.SelectTables(0.5f);
    const double f0 = Hz(set, 44100.f);
    EXPECT_NEAR(set.Oscillator(1).increment / double(set.Oscillator(0).increment), 1.01, 1e-4);
    EXPECT_NEAR(set.Oscillator(2).increment / double(set.Oscillator(0).increment), 0.99, 1e-4);
    EXPECT_NEAR(f0, 439.9, 0.1);
    const float nan = std::nanf("");
    for (float p : {nan, -5.f, 50.f, 2.f}) {
        set.SelectTables(p);
        for (int i = 0; i < 3; ++i) {
            const double hz = set.Oscillator(i).increment * 44100.0 / 4294967296.0;
            // Even with the 1.01 ratio applied, no oscillator may pass half the sample rate.
            EXPECT_LE(hz, 22050.0) << p;
            float v = set.Oscillator(i).ReadSample();
            EXPECT_TRUE(std::isfinite(v));
        }
    }
    set.SelectTables(nan);  // NaN plays pitch 0
    EXPECT_NEAR(Hz(set, 44100.f), 13.75, 0.01);
}

}  // namespace
