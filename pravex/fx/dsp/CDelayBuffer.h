// Circular float delay used as a Schroeder allpass diffuser (reverb allpasses, delay smear).
// The buffer belongs to the owner; this class only indexes it.
#pragma once

class CDelayBuffer {
public:
    void SetFeedback(float g) { m_g = g; }
    float GetFeedback() const { return m_g; }
    // buffer of size floats, owned by the caller and kept alive while this diffuser is used
    void SetBuffer(float* buffer, int size)
    {
        m_buffer = buffer;
        m_size = size;
        if (m_index >= m_size) m_index = 0;
    }
    int GetSize() const { return m_size; }
    // Zeroes the buffer; the read position stays.
    void Mute()
    {
        for (int i = 0; i < m_size; ++i) m_buffer[i] = 0.f;
    }
    // One allpass step; 1e-20 is taken off the read against denormals.
    float Process(float a)
    {
        if (m_index >= m_size) m_index = 0;
        const float b = m_buffer[m_index] - 1e-20f;
        const float out = b - a;
        m_buffer[m_index] = a + b * m_g;
        ++m_index;
        return out;
    }

private:
    float m_g = 0.f;
    float* m_buffer = nullptr;
    int m_size = 0;
    int m_index = 0;
};
