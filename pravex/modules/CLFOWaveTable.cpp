/*
 * Produces periodic waves by reading shared tables with a 32-bit phase accumulator. BuildShared
 * fills the tables and the frequency lookup once, and each object holds pointers into them plus
 * its own phase and increment. Select or SelectRaw picks the tables, a SetIncrement call sets the
 * speed, and ReadSample then delivers one sample per call. Neither selection touches the phase, so
 * the wave can change while running.
 */
#include "pravex/modules/CLFOWaveTable.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "pravex/fx/dsp/FFTReal.h"

namespace {

constexpr int N = CLFOWaveTable::kLength;
constexpr int L = CLFOWaveTable::kLevels;

// g_waveTable[shape][level] holds N + 1 floats; Sine has one level.
std::vector<std::vector<float>> g_waveTable[CLFOWaveTable::kShapes];
CLFOWaveTable::LookupEntry g_lookup[CLFOWaveTable::kLookupSize];
std::once_flag g_sharedOnce;

void BuildWave(int shape, const float* cycle, int levels)
{
    auto& tables = g_waveTable[shape];
    tables.assign(size_t(levels), std::vector<float>(size_t(N) + 1, 0.f));
    std::memcpy(tables[0].data(), cycle, sizeof(float) * N);
    if (levels > 1) {
        FFTReal fft(N);
        std::vector<float> spectrum(size_t(N), 0.f);
        fft.Forward(spectrum.data(), cycle);
        for (int l = 1; l < levels; ++l) {
            // The harmonic limit starts from N/8 and halves every L/12 levels, twelve octaves over
            // L levels, and is then rounded to the nearest integer.
            const float x = float((float(N) * 0.125f) / std::pow(2.0, double(float(l) / (float(levels) / 12.f))));
            int harmonics = int(x);
            if (x - float(harmonics) >= 0.5f)
                ++harmonics;
            // The limit only shrinks as the level rises, so one spectrum serves all levels and
            // cleared bins stay cleared. Bin 0 is kept.
            for (int k = N / 2; k > harmonics; --k) {
                spectrum[size_t(k)] = 0.f;
                // Imaginary parts lie at N/2 + k; for bin N/2 that index would be N, past the end.
                if (k < N / 2)
                    spectrum[size_t(N / 2 + k)] = 0.f;
            }
            fft.Inverse(spectrum.data(), tables[size_t(l)].data());
            fft.Rescale(tables[size_t(l)].data());
        }
    }
    // The copy of sample 0 at index N lets interpolation read i + 1 at the last sample.
    for (auto& table : tables)
        table[size_t(N)] = table[0];
}

void BuildTables()
{
    std::vector<float> v(static_cast<size_t>(N));
    for (int j = 0; j < N; ++j)  // Sine
        v[size_t(j)] = sinf(float(j) * 6.2831855f / float(N));
    BuildWave(0, v.data(), 1);

    float step = 4.f / float(N);  // Triangle
    v[0] = 0.f;
    for (int j = 1; j < N; ++j) {
        v[size_t(j)] = v[size_t(j - 1)] + step;
        if (j == N / 4 || j == 3 * N / 4)
            step = -step;
    }
    BuildWave(3, v.data(), L);

    for (int shape : {4, 5, 6}) {  // Pulse, HPulse, QPulse
        const int high = shape == 4 ? N / 2 : shape == 5 ? N / 4 : N / 8;
        for (int j = 0; j < N; ++j)
            v[size_t(j)] = j < high ? 1.f : -1.f;
        BuildWave(shape, v.data(), L);
    }

    const float d = 2.f / float(N);
    v[0] = 1.f;  // Saw
    for (int j = 1; j < N; ++j)
        v[size_t(j)] = v[size_t(j - 1)] - d;
    BuildWave(1, v.data(), L);

    v[0] = 0.f;  // Ramp
    for (int j = 1; j < N; ++j) {
        const float s = v[size_t(j - 1)] + d;
        // The ramp would reach 1 at j = N/2 and drops to -1 there, so its jump lies mid-cycle.
        v[size_t(j)] = s >= 1.f ? -1.f : s;
    }
    BuildWave(2, v.data(), L);

    v[0] = 1.f;  // TriSaw
    for (int j = 1; j < N / 2; ++j)
        v[size_t(j)] = v[size_t(j - 1)] - d;
    v[size_t(N / 2)] = -1.f;
    for (int j = N / 2 + 1; j < N; ++j)
        v[size_t(j)] = v[size_t(j - 1)] + d;
    BuildWave(7, v.data(), L);
}

// The lookup in normalised frequency (f / fs), which makes it independent of the sample rate.
void BuildLookup()
{
    for (auto& e : g_lookup)
        e.crossfade = 255;
    int count = 0;
    int current = 1;
    // Entries are 1/2048 octave apart, so 24576 of them span twelve octaves, shared equally among
    // the levels to match the limits in BuildWave.
    const int span = 24576 / L;
    const float fundamental = 1.f / float(N);
    for (int i = 0; i < CLFOWaveTable::kLookupSize; ++i) {
        const float f = powf(2.f, float(i) * (1.f / 2048.f)) * 7.62939453125e-6f;  // 2^-17
        int level;
        if (f < fundamental) {
            level = 0;
        } else if (count < span || current >= L - 1) {
            level = current;
            ++count;
        } else {
            ++current;
            for (int m = 1; m <= 256; ++m) {
                // The fade covers entries i - 127 to i + 128 and falls from 254 to 0. At the
                // switch it is 127, just under half, which tells Select that the level has already
                // changed.
                const int k = i - 128 + m;
                if (k >= 0 && k < CLFOWaveTable::kLookupSize)
                    g_lookup[k].crossfade = uint8_t(int(255.f - float(m) * 0.99609375f));
            }
            level = current;
            count = 1;
        }
        g_lookup[i].level = uint8_t(level);
        g_lookup[i].normalizedFrequency = f;
    }
}

}  // namespace

void CLFOWaveTable::BuildShared()
{
    std::call_once(g_sharedOnce, [] {
        BuildLookup();
        BuildTables();
    });
}

CLFOWaveTable::CLFOWaveTable(int sampleRate, int length, int levels)
{
    (void)length;
    (void)levels;
    m_length = N;
    const float fs = sampleRate > 0 ? float(sampleRate) : 44100.f;
    m_fundamental = fs / float(N);
    const int bits = int(logf(float(N)) / logf(2.f) + 0.5f);
    m_shift = 32 - bits;
    // With N a power of two this equals 2^32 / fs, the phase step of a 1 Hz wave.
    m_incrementPerHz = float(1u << m_shift) * (float(N) / fs);
    m_levelCount = L;
    m_fractionMask = (1u << m_shift) - 1u;
    m_fractionScale = 1.f / float(1u << m_shift);
    // Must run before the table pointer is taken, as the vectors may still be empty.
    BuildShared();
    m_tableA = g_waveTable[0][0].data();
    m_tableB = m_tableA;
}

const float* CLFOWaveTable::Table(int shape, int level)
{
    BuildShared();
    return g_waveTable[shape][size_t(level)].data();
}

const CLFOWaveTable::LookupEntry& CLFOWaveTable::Lookup(int index)
{
    BuildShared();
    return g_lookup[index];
}

void CLFOWaveTable::Select(int index, int shape)
{
    m_shape = shape;
    if (shape == 0) {
        m_level = 0;
        m_tableA = g_waveTable[0][0].data();
        m_tableB = m_tableA;
        m_naive = false;
        m_crossfadeOn = false;
        return;
    }
    const LookupEntry& e = g_lookup[index];
    m_level = e.level;
    m_tableA = g_waveTable[shape][m_level].data();
    // Level 0 keeps the raw jumps, which ReadSample must not interpolate across.
    if (m_level == 0 && HasJumps(shape)) {
        m_naive = true;
        m_crossfadeOn = false;
        m_tableB = m_tableA;
        return;
    }
    m_naive = false;
    // w is the share of the lower level. Before the switch that is m_tableA, so 128 gives it
    // weight 0.502; after the switch m_tableA is the higher level and gets 1 - w.
    const float w = float(e.crossfade) / 255.f;
    if (e.crossfade == 255) {
        m_crossfadeOn = false;
        m_tableB = m_tableA;
        m_crossfadeWeight = 0.f;
    } else if (w > 0.5f && m_level + 1 < L) {
        m_crossfadeOn = true;
        m_tableB = g_waveTable[shape][size_t(m_level + 1)].data();
        m_crossfadeWeight = w;
    } else if (m_level > 0) {
        m_crossfadeOn = true;
        m_tableB = g_waveTable[shape][size_t(m_level - 1)].data();
        m_crossfadeWeight = 1.f - w;
    } else {
        m_crossfadeOn = false;
        m_tableB = m_tableA;
    }
}

void CLFOWaveTable::SelectRaw(int shape)
{
    m_shape = shape;
    m_level = 0;
    m_tableA = g_waveTable[shape][0].data();
    m_tableB = m_tableA;
    m_naive = HasJumps(shape);
    m_crossfadeOn = false;
}

void CLFOWaveTable::SetIncrementFromEntry(int index)
{
    // For f below 1, adding 1 pins the exponent, so the 23 mantissa bits hold f; the shift by 9
    // drops sign and exponent and leaves f * 2^32. A frequency of 0.25 gives 0x40000000.
    const float sum = 1.f + g_lookup[index].normalizedFrequency;
    uint32_t bits;
    std::memcpy(&bits, &sum, sizeof bits);
    m_increment = bits << 9;
}

void CLFOWaveTable::SetIncrementHz(float hz)
{
    // Going through int64_t lets a negative frequency wrap to a large unsigned step, which runs
    // the phase backwards.
    m_increment = uint32_t(uint64_t(int64_t(hz * m_incrementPerHz)));
}

float CLFOWaveTable::ReadSample()
{
    // Unsigned overflow closes the cycle. The phase moves before the read, so the first sample is
    // already one step in.
    m_phase += m_increment;
    const uint32_t i = m_phase >> m_shift;
    const float frac = float(m_phase & m_fractionMask) * m_fractionScale;
    const float* a = m_tableA;
    if (m_naive) {
        bool direct = false;
        switch (m_shape) {
        case 4: case 5: case 6: direct = true; break;
        case 1: case 7: direct = i == uint32_t(N - 1) || i == uint32_t(N / 2 - 1); break;
        case 2: direct = i == uint32_t(N / 2 - 1); break;
        default: break;
        }
        // Just before a jump the next sample lies on its other side, and mixing the two would turn
        // the edge into a slope.
        if (direct)
            return a[i];
    }
    const float va = a[i] + (a[i + 1] - a[i]) * frac;
    if (!m_crossfadeOn)
        return va;
    const float* b = m_tableB;
    const float vb = b[i] + (b[i + 1] - b[i]) * frac;
    return (va - vb) * m_crossfadeWeight + vb;
}
