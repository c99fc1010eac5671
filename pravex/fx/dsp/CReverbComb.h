// Damped comb filter of the reverb: a one-pole low-pass in the feedback path of a delay line.
// The buffer belongs to the owner; this class only indexes it.
#pragma once

class CReverbComb {
public:
    void SetFeedback(float f) { m_feedback = f; }
    float GetFeedback() const { return m_feedback; }
    void SetDamp(float d)
    {
        m_damp1 = d;
        m_damp2 = 1.f - d;
    }
    float GetDamp() const { return m_damp1; }
    // buffer of size floats (size >= 1), owned by the caller
    void SetBuffer(float* buffer, int size)
    {
        m_buffer = buffer;
        m_size = size;
        if (m_index >= m_size) m_index = 0;
    }
    int GetSize() const { return m_size; }
    // Zeroes the buffer and the filter store; the position stays.
    void Mute()
    {
        m_store = 0.f;
        for (int i = 0; i < m_size; ++i) m_buffer[i] = 0.f;
    }
    // Returns the delayed sample (1e-20 added against denormals) and writes the damped feedback.
    float Process(float input)
    {
        const float o = m_buffer[m_index] + 1e-20f;
        m_store = o * m_damp2 + m_store * m_damp1;
        m_buffer[m_index] = input + m_store * m_feedback;
        if (++m_index >= m_size) m_index = 0;
        return o;
    }

private:
    float m_feedback = 0.f;
    float m_store = 0.f;
    float m_damp1 = 0.f;
    float m_damp2 = 1.f;
    float* m_buffer = nullptr;
    int m_size = 0;
    int m_index = 0;
};
