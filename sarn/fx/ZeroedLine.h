#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

// A delay line of floats that starts silent without writing its zeros: the memory comes from the
// system already cleared and its pages are mapped when first touched. The owner tells it when
// the audio may have written (markWritten); clearing a line nothing has written since its last
// clear costs nothing. commit() maps every page in ahead of the first render (set-up thread).
class ZeroedLine {
public:
    explicit ZeroedLine(size_t n)
        : m_p(static_cast<float*>(std::calloc(n, sizeof(float)))), m_n(n)
    {
        if (!m_p && n > 0)
            throw std::bad_alloc();
    }
    ~ZeroedLine() { std::free(m_p); }
    ZeroedLine(const ZeroedLine&) = delete;
    ZeroedLine& operator=(const ZeroedLine&) = delete;

    float* data() { return m_p; }
    const float* data() const { return m_p; }
    size_t size() const { return m_n; }
    float& operator[](size_t i) { return m_p[i]; }
    const float& operator[](size_t i) const { return m_p[i]; }

    void markWritten() { m_bWritten = true; }
    // Sets every sample to 0.
    void clear()
    {
        if (m_bWritten)
            std::memset(m_p, 0, m_n * sizeof(float));
        m_bWritten = false;
    }
    // Touches every page of a line that is still silent, so that the render finds them mapped.
    void commit()
    {
        if (!m_bCommitted && !m_bWritten)
            std::memset(m_p, 0, m_n * sizeof(float));
        m_bCommitted = true;
    }

private:
    float* m_p;
    size_t m_n;
    bool m_bWritten = false;
    bool m_bCommitted = false;
};
