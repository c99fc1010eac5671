// Sine LFO of the chorus: a 32-bit phase reads a shared 256-point sine table with linear
// interpolation once per control period of 8 frames; between those points the output moves on a
// linear ramp (one eighth of the distance per frame). Output range -1..1.
//
// The shared table is built once, by the first constructor (while the engine builds its graph,
// before any rendering) or the first Table() call, whichever comes first; read-only after.
#pragma once

#include <cstdint>

class CChorusLFO {
public:
    explicit CChorusLFO(float sampleRate);

    // rate in Hz; the increment covers one control period (8 frames)
    void SetRate(float hz)
    {
        const double k = static_cast<double>(hz) * static_cast<double>(m_perHz);
        // taken modulo 2^32; non-finite rates stop the LFO
        const uint32_t step = (k == k && k < 1.8e19 && k > -1.8e19) ? static_cast<uint32_t>(static_cast<int64_t>(k)) : 0u;
        m_increment = step * 8u;
    }
    void SetIncrement(uint32_t increment) { m_increment = increment; }
    uint32_t GetIncrement() const { return m_increment; }
    float GetPhaseIncrementPerHz() const { return m_perHz; }

    // angle in degrees, 0 <= angle < 360
    void SetPhaseDegrees(float angle)
    {
        const float p = 256.f * (angle / 360.f) * 16777216.f;
        // float rounding may reach 2^32 just below 360 degrees: that is phase 0
        m_phase = (p >= 0.f && p < 4294967296.f) ? static_cast<uint32_t>(p) : 0u;
    }
    void SetPhase(uint32_t phase) { m_phase = phase; }
    uint32_t GetPhase() const { return m_phase; }

    // Once per control period: advances the phase and aims the ramp at the next table point.
    void Tick()
    {
        m_phase += m_increment;
        const uint32_t i = m_phase >> 24;
        const float f = static_cast<float>(m_phase & 0xFFFFFFu) * 5.9604645e-8f;
        const float target = s_table[i] + (s_table[i + 1] - s_table[i]) * f;
        m_step = (target - m_output) * m_rampFactor;
    }
    // Once per frame, before the output is used.
    float Ramp()
    {
        m_output += m_step;
        return m_output;
    }
    float GetOutput() const { return m_output; }

    static const float* Table();

private:
    float m_perHz;  // 2^32 / fs
    uint32_t m_phase = 0;
    uint32_t m_increment = 0;
    float m_output = 0.f;
    float m_step = 0.f;
    float m_rampFactor = 0.125f;

    static float s_table[257];
};
