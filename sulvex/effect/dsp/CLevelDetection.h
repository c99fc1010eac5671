// Window buffer of the compressor's level detection.
#pragma once

namespace DSP {
namespace Analyse {

class CLevelDetection {
public:
    CLevelDetection() = default;
    ~CLevelDetection();
    CLevelDetection(const CLevelDetection&) = delete;
    CLevelDetection& operator=(const CLevelDetection&) = delete;

    // Resets the position; n > 0 gives a new zeroed window of n samples, n <= 0 releases it.
    void setBufferSize(long n);

    float* getBuffer() { return m_window; }
    int getBufferSize() const { return m_length; }
    int getPosition() const { return m_position; }

private:
    float* m_window = nullptr;
    int m_length = 0;    // samples
    int m_position = 0;  // index into the window
};

}  // namespace Analyse
}  // namespace DSP
