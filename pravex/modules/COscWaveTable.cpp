/*
 * Builds the shared wavetables and pitch lookup once, then plays them through a 32-bit phase
 * accumulator whose full range is one cycle. A selection call hands an oscillator its table
 * pointers and increment, and ReadSample works from these until the next selection. The pointers
 * refer to shared storage that is not resized after the build, so they stay valid.
 */
#include "pravex/modules/COscWaveTable.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "pravex/fx/dsp/FFTReal.h"

namespace {

constexpr int N = COscWaveTable::kLength;
constexpr int M = COscWaveTable::kTables;

std::vector<std::vector<float>> g_waveTable[COscWaveTable::kWaves];
COscWaveTable::LookupEntry g_lookup[COscWaveTable::kLookupSize];
std::once_flag g_sharedOnce;

// Table 0 is the naive cycle itself; the later ones are inverse transforms of its spectrum with
// ever fewer harmonics.
void BuildWave(int wave, const float* naive, int tables)
{
    auto& set = g_waveTable[wave];
    set.assign(size_t(tables), std::vector<float>(size_t(N) + 1, 0.f));
    std::memcpy(set[0].data(), naive, sizeof(float) * N);
    if (tables > 1) {
        FFTReal fft(N);
        std::vector<float> spectrum(static_cast<size_t>(N), 0.f);
        fft.Forward(spectrum.data(), naive);
        for (int t = 1; t < tables; ++t) {
            // With 24 tables the exponent is t / 2, so tables 1, 2 and 3 keep 91, 64 and 45
            // harmonics after rounding.
            const float x = float(double(float(N) * 0.5f) /
                                  std::pow(2.0, double(float(t) / (float(tables) / 12.f))));
            int k = int(x);
            if (x - float(k) >= 0.5f)
                ++k;
            // Real parts sit at h and imaginary parts at N / 2 + h, except that harmonic N / 2 has
            // no imaginary part. Cuts accumulate in the one spectrum, which works because k never
            // rises with t and relies on Inverse leaving its input intact.
            for (int h = N / 2; h > k; --h) {
                spectrum[size_t(h)] = 0.f;
                if (h < N / 2)
                    spectrum[size_t(N / 2 + h)] = 0.f;
            }
            fft.Inverse(spectrum.data(), set[size_t(t)].data());
            fft.Rescale(set[size_t(t)].data());
        }
    }
    for (auto& table : set) {
        for (int i = 0; i < N; ++i)
            table[size_t(i)] *= 0.5f;
        // The guard lets interpolation at index 255 read i + 1 without a wrap test.
        table[size_t(N)] = table[0];
    }
}

void BuildTables()
{
    std::vector<float> v(static_cast<size_t>(N));
    for (int i = 0; i < N; ++i)  // Sine
        v[size_t(i)] = sinf(float(i) * 6.2831855f / float(N));
    BuildWave(0, v.data(), 1);

    float step = 4.f / float(N);  // Triangle
    v[0] = 0.f;
    for (int i = 1; i < N; ++i) {
        v[size_t(i)] = v[size_t(i - 1)] + step;
        if (i == N / 4 || i == 3 * N / 4)
            step = -step;
    }
    BuildWave(2, v.data(), M);

    struct Pulse { int wave; int width; float low; float high; };
    // Levels differ so that each pulse averages zero over the cycle with a swing of 2: 64 * -1.5 +
    // 192 * 0.5 = 0.
    for (const Pulse& p : {Pulse{3, N / 2, -1.f, 1.f}, Pulse{4, N / 4, -1.5f, 0.5f},
                           Pulse{5, N / 8, -1.75f, 0.25f}}) {
        for (int i = 0; i < N; ++i)
            v[size_t(i)] = i < p.width ? p.low : p.high;
        BuildWave(p.wave, v.data(), M);
    }

    const float d = 2.f / float(N);
    v[0] = 0.f;  // Saw
    // Climbs from 0 to 127/128 at index 127 and drops to -1 at 128, the jump ReadSample looks for
    // at m_halfIndex.
    for (int i = 0; i < N - 1; ++i) {
        const float s = v[size_t(i)] + d;
        v[size_t(i + 1)] = s >= 1.f ? -1.f : s;
    }
    BuildWave(1, v.data(), M);

    // Jumps twice, from 1/128 to -1 after index 127 and from -1/128 back to 1 at the wrap, hence
    // two special indices in ReadSample.
    v[0] = 1.f;  // TriSaw
    for (int i = 1; i < N / 2; ++i)
        v[size_t(i)] = v[size_t(i - 1)] - d;
    v[size_t(N / 2)] = -1.f;
    for (int i = N / 2 + 1; i < N; ++i)
        v[size_t(i)] = v[size_t(i - 1)] + d;
    BuildWave(6, v.data(), M);
}

// Kept in normalised frequency (f / fs), so one lookup serves every sample rate.
void BuildLookup()
{
    // Must precede the main loop, which writes fade weights ahead of itself and afterwards sets
    // only table and frequency in those entries.
    for (auto& e : g_lookup)
        e.crossfade = 255;
    int current = 1;
    int count = 0;
    for (int i = 0; i < COscWaveTable::kLookupSize; ++i) {
        const double f = std::pow(2.0, double(i) / 2048.0) * std::ldexp(1.0, -17);
        int table;
        // Below fs / 256, positions under 18432, all 128 harmonics fit under fs / 2, so the naive
        // table serves. From there each table lasts 1024 positions, half an octave.
        if (f < 1.0 / N) {
            table = 0;
        } else if (count < 24576 / M || current >= M - 1) {
            table = current;
            ++count;
        } else {
            ++current;
            // The fade spans i - 127 to i + 128, falling from 254 to 0 with 127 at the switch
            // itself. Being shorter than 1024 positions, neighbouring fades cannot overlap.
            for (int j = 1; j <= 256; ++j) {
                const int k = i - 128 + j;
                if (k >= 0 && k < COscWaveTable::kLookupSize)
                    g_lookup[k].crossfade = uint8_t(int(255.f - float(j) * 0.99609375f));
            }
            table = current;
            count = 1;
        }
        g_lookup[i].table = uint8_t(table);
        g_lookup[i].normalizedFrequency = float(f);
    }
}

}  // namespace

void COscWaveTable::BuildShared()
{
    std::call_once(g_sharedOnce, [] {
        BuildLookup();
        BuildTables();
    });
}

COscWaveTable::COscWaveTable(int sampleRate, int length, int tables)
{
    (void)length;
    (void)tables;
    random.SetRange(0.f, 1.f);
    m_length = N;
    const float fs = sampleRate > 0 ? float(sampleRate) : 44100.f;
    // The 0.5 rounds, so a logarithm landing just under 8 does not truncate to 7.
    const int bits = int(std::log(double(N)) / std::log(2.0) + 0.5);
    m_shift = 32 - bits;
    m_baseFrequency = fs / float(N);
    // Equals 2^32 / fs, about 97391.5 at 44100 Hz.
    m_incrementPerHz = float(1u << m_shift) * (float(N) / fs);
    m_tablesPerWave = M;
    BuildShared();
    m_table = g_waveTable[0][0].data();
}

const float* COscWaveTable::Table(int w, int table)
{
    BuildShared();
    return g_waveTable[w][size_t(table)].data();
}

const COscWaveTable::LookupEntry& COscWaveTable::Lookup(int index)
{
    BuildShared();
    return g_lookup[index];
}

void COscWaveTable::SelectRaw(uint32_t inc)
{
    increment = inc;
    tableIndex = 0;
    const int w = (wave >= 0 && wave < kWaves) ? wave : 0;
    // Reads the tables without BuildShared, since constructing this object has already run it.
    m_table = g_waveTable[w][0].data();
    m_second = nullptr;
    m_naive = IsDiscontinuous(w);
    m_crossfade = false;
}

void COscWaveTable::SetTables(const float* table, const float* second, float x, bool crossfade,
                              bool naive, uint32_t inc)
{
    m_table = table;
    m_second = second;
    m_x = x;
    m_crossfade = crossfade && second != nullptr;
    m_naive = naive;
    increment = inc;
}

float COscWaveTable::ReadSample()
{
    // Overflow is the cycle wrap. The top 8 bits are the index and the low 24 the fraction:
    // 0x40800000 reads halfway between samples 64 and 65.
    accumulator += increment;
    const int i = int(accumulator >> m_shift);
    const float fr = float(accumulator & m_fractionMask) * m_fractionScale;
    const float* t = m_table;
    if (m_naive) {
        // Pulses are flat between their edges, so the plain sample is exact there and keeps the
        // edges from being smeared.
        if (wave >= 3 && wave <= 5)
            return t[i];
        // Interpolating here would draw a ramp across the jump.
        if (wave == 1 && i == m_halfIndex)
            return t[i];
        if (wave == 6 && (i == m_halfIndex || i == m_lastIndex))
            return t[i];
    }
    const float a = t[i] + (t[i + 1] - t[i]) * fr;
    if (!m_crossfade)
        return a;
    const float* s = m_second;
    const float b = s[i] + (s[i + 1] - s[i]) * fr;
    return b + (a - b) * m_x;
}
