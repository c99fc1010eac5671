// One table oscillator of the synthesizer's oscillator module, and the band-limited tables and
// pitch lookup that all of them share.
//
// Waves: 0 Sine (one table), 1 Saw, 2 Triangle, 3 Pulse, 4 HPulse, 5 QPulse, 6 TriSaw (24 tables
// each). Each table is 256 samples of one cycle plus a guard sample equal to sample 0, scaled by
// 0.5; table t >= 1 keeps only the harmonics up to round(128 / 2^(t/2)), so the tables are half
// an octave apart. The lookup maps a position i (0..32767, frequency fs * 2^(i/2048 - 17)) to its
// normalised frequency, a table index and a crossfade weight across each table switch. Tables and
// lookup depend only on the table length and count, not on the sample rate, and are built once
// per process (thread-safe) by the first construction; afterwards they are only read.
//
// Construction at graph build; reads on the render thread.
#pragma once

#include <cstdint>

#include "pravex/fx/dsp/CRandom.h"

class COscWaveTable {
public:
    static constexpr int kWaves = 7;   // table waves; wave 7 (noise) has none
    static constexpr int kLength = 256;
    static constexpr int kTables = 24;
    static constexpr int kLookupSize = 32768;

    struct LookupEntry {
        float normalizedFrequency;  // cycles per sample
        uint8_t table;
        uint8_t crossfade;  // 255: none
    };

    // Only length 256 with 24 tables is supported (other values are replaced).
    COscWaveTable(int sampleRate, int length = kLength, int tables = kTables);

    static const float* Table(int wave, int table);
    static const LookupEntry& Lookup(int index);
    // Waves with jumps in their naive cycle: Saw, Pulse, HPulse, QPulse, TriSaw.
    static bool IsDiscontinuous(int wave) { return wave == 1 || (wave >= 3 && wave <= 6); }

    // One sample: advances the accumulator and reads the table (without interpolation next to a
    // jump of a naive table), blending with the second table during a crossfade.
    float ReadSample();

    // Plays table 0 of its own wave at the given increment (used below the lookup's range).
    void SelectRaw(uint32_t increment);
    // Plays table (and, when crossfade, second with weight x of table) at increment.
    void SetTables(const float* table, const float* second, float x, bool crossfade, bool naive,
                   uint32_t increment);

    int wave = 0;
    int tableIndex = 0;
    float appliedPhase = 0.f;
    uint32_t accumulator = 0;
    uint32_t increment = 0;
    CRandom random;  // 0..1, for random start phases

    float GetBaseFrequency() const { return m_baseFrequency; }
    float GetIncrementPerHz() const { return m_incrementPerHz; }
    bool IsNaive() const { return m_naive; }
    bool IsCrossfading() const { return m_crossfade; }
    float GetCrossfadeWeight() const { return m_x; }
    const float* GetTable() const { return m_table; }
    const float* GetSecondTable() const { return m_second; }

private:
    static void BuildShared();

    int32_t m_length;
    float m_baseFrequency;
    float m_incrementPerHz;
    int32_t m_tablesPerWave;
    const float* m_table = nullptr;
    const float* m_second = nullptr;
    float m_x = 0.f;
    bool m_crossfade = false;
    bool m_naive = false;
    int32_t m_halfIndex = kLength / 2 - 1;
    int32_t m_lastIndex = kLength - 1;
    int32_t m_shift = 24;
    uint32_t m_fractionMask = 0xFFFFFFu;
    float m_fractionScale = 1.f / 16777216.f;
};
