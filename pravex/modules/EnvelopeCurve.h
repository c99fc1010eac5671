// The state of one ADSR envelope and the curve all envelopes share.
//
// The curve table holds 129 falling values, 1.0 at position 0 to 0.0 at position 128, steep at
// first and flat near the end ((e^(2 (128 - k) / 128) - 1) / (e^2 - 1)). Attack rises along the
// mirrored curve, decay and release fall along it; a segment's rate is the number of table steps
// it advances per frame. The table is built once per process (thread-safe) and only read after.
#pragma once

#include <cstdint>

struct EnvelopeCurve {
    enum Stage : int32_t { kIdle = 0, kAttack = 1, kDecay = 2, kSustain = 3, kRelease = 4 };
    static constexpr int kTableSteps = 128;

    explicit EnvelopeCurve(float sampleRate);

    // The shared curve, kTableSteps + 1 floats.
    static const float* Table();
    // Linear interpolation of the curve at position x, 0 <= x < kTableSteps.
    static float Lookup(float x);
    // Table steps per frame for a time control (clamped to 0..1, NaN as 0): the segment takes
    // (2^(10 c) - 0.99) * 30/1024 seconds, 0.29 ms to 29.97 s.
    float RateFor(float control) const;
    void SetSustain(float s)
    {
        sustain = s;
        sustainComplement = 1.f - s;
    }
    // Stage idle, last gate, level and the three phases 0.
    void Reset();

    float sampleRate;
    float sustain = 1.f;
    float sustainComplement = 0.f;
    float attackPhase = 0.f;
    float attackRate = 1.f;
    float decayPhase = 0.f;
    float decayRate = 1.f;
    float releasePhase = 0.f;
    float releaseRate = 1.f;
    float releaseStart = 0.f;
    int32_t stage = kIdle;
    float level = 0.f;
    float lastGate = 0.f;
};
