// Band-limited single-cycle tables of the LFO's eight table shapes, and the playback state of one
// LFO reading them.
//
// Every shape has a family of tables of N + 1 floats (entry N repeats entry 0): level 0 is the
// raw cycle, level l >= 1 keeps only the harmonics 1..round(N/8 / 2^(12 l / L)) and the mean.
// A process-wide lookup maps a pitch index i (0..32767, frequency fs * 2^(i/2048 - 17), 2048
// steps per octave) to its normalised frequency, the band-limit level for it and a crossfade
// weight across each level switch. Both depend only on N and L, not on the sample rate, and are
// built once per process (thread-safe), at the first construction; afterwards they are only read.
//
// Objects hold the phase (32-bit, one cycle = 2^32), the increment and the selected tables.
// Construction runs at graph build; the rest on the render thread.
#pragma once

#include <cstdint>

class CLFOWaveTable {
public:
    static constexpr int kShapes = 8;
    static constexpr int kLookupSize = 32768;
    // The one configuration in use.
    static constexpr int kLength = 256;
    static constexpr int kLevels = 24;

    struct LookupEntry {
        float normalizedFrequency;  // cycles per sample
        uint8_t level;
        uint8_t crossfade;  // 255: none, else the weight w/255 of this level against a neighbour
    };

    // sampleRate in Hz; only length 256 and 24 levels are supported (other values are replaced).
    CLFOWaveTable(int sampleRate, int length = kLength, int levels = kLevels);

    // The shared table of shape 0..7 at level 0..kLevels-1 (N + 1 floats; Sine has level 0 only).
    static const float* Table(int shape, int level);
    static const LookupEntry& Lookup(int index);

    // Selects level, tables and crossfade for lookup entry index (0..32767) and shape 0..7.
    void Select(int index, int shape);
    // Level 0 of shape without a crossfade; shapes with jumps are then read without interpolation
    // next to the jump.
    void SelectRaw(int shape);
    // Increment from the entry's normalised frequency (23-bit resolution).
    void SetIncrementFromEntry(int index);
    // Increment for a frequency in Hz (the caller keeps it within 0..fs/2).
    void SetIncrementHz(float hz);
    // Advances the phase by one sample and returns the table value.
    float ReadSample();

    void ResetPhase() { m_phase = 0; }
    uint32_t GetPhase() const { return m_phase; }
    uint32_t GetIncrement() const { return m_increment; }
    float GetIncrementPerHz() const { return m_incrementPerHz; }
    int GetLevel() const { return m_level; }
    int GetShape() const { return m_shape; }
    void SetShape(int shape) { m_shape = shape; }
    bool IsCrossfading() const { return m_crossfadeOn; }
    bool IsNaive() const { return m_naive; }
    float GetCrossfadeWeight() const { return m_crossfadeWeight; }

private:
    static void BuildShared();
    static bool HasJumps(int shape) { return ((0xF6 >> shape) & 1) != 0; }

    int32_t m_length;
    float m_fundamental;
    float m_incrementPerHz;
    int32_t m_levelCount;
    int32_t m_level = 0;
    int32_t m_shape = 0;
    const float* m_tableA = nullptr;
    const float* m_tableB = nullptr;
    float m_crossfadeWeight = 0.f;
    bool m_crossfadeOn = false;
    bool m_naive = false;
    uint32_t m_phase = 0;
    uint32_t m_increment = 0;
    int32_t m_shift;
    uint32_t m_fractionMask;
    float m_fractionScale;
};
