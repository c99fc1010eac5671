// Pole coefficient g = exp(-2*pi*f/fs) of a one-pole low-pass for a control voltage v, where
// f = 440 * 2^(10 v - 5) Hz (0.1 per octave, 0.5 at 440 Hz), by linear interpolation in a
// 1,025-point table over -0.5 .. the voltage of fs/2.
//
// Tables live in a process-wide cache, one immutable table per sample rate, filled under a mutex
// when the first instance for that rate is constructed (while an engine builds its graph) and
// never rewritten; each instance keeps the table of its own rate, so engines at different rates
// in one process never disturb each other. Lookup is lock-free.
#pragma once

#include <cstdint>
#include <cstring>

#include <cmath>

class CVolt2FiltTable {
public:
    static constexpr int kPoints = 1025;
    static constexpr int kEntries = 1027;  // two guard entries hold the Nyquist coefficient

    // sampleRate in Hz (the rate the filter runs at). Main thread, during the graph build.
    explicit CVolt2FiltTable(float sampleRate);

    // The coefficient for voltage v. Render thread; no side effects.
    float Lookup(float v) const
    {
        if (v < m_bottom)
            return expf(powf(2.f, 10.f * v) * (-86.393798828125f) / m_sampleRate);
        if (v >= m_top)
            return m_nyquistCoef;
        float x = (v - m_bottom) / m_span + 1.f;
        // Rounding can carry x up to 2.0, whose mantissa is 0: keep it below 2.0 so the index
        // stays at the top segment instead of wrapping to the first.
        if (x > kBelowTwo)
            x = kBelowTwo;
        uint32_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        const uint32_t m = bits & 0x7FFFFFu;
        const uint32_t i = m >> m_fracShift;
        const uint32_t rbits = ((m & uint32_t(m_fracMask)) << m_indexBits) | 0x3F800000u;
        float r;
        std::memcpy(&r, &rbits, sizeof r);
        r -= 1.f;
        return (m_table[i + 1] - m_table[i]) * r + m_table[i];
    }

    float GetTopVoltage() const { return m_top; }
    float GetBottomVoltage() const { return m_bottom; }
    float GetSampleRate() const { return m_sampleRate; }
    // The table of this instance's rate (kEntries floats).
    const float* GetTable() const { return m_table; }

    // Number of rates that have a table in this process (for tests and diagnostics).
    static int CachedRateCount();

private:
    static constexpr float kBelowTwo = 1.99999988f;  // the largest float below 2

    float m_top;
    float m_bottom = -0.5f;
    float m_span;
    float m_nyquist;
    float m_nyquistCoef;
    float m_sampleRate;
    int32_t m_indexBits;
    int32_t m_fracShift;
    int32_t m_fracMask;
    const float* m_table;
};
