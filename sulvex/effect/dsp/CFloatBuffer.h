// A resizable, zeroed float buffer on 16-byte aligned memory (the envelope history of the editor).
#pragma once

namespace DSP {
namespace MEMORY {

class CFloatBuffer {
public:
    CFloatBuffer() = default;
    ~CFloatBuffer();
    CFloatBuffer(const CFloatBuffer&) = delete;
    CFloatBuffer& operator=(const CFloatBuffer&) = delete;

    // A new zeroed block of n floats replaces the old one; the old contents are not kept. Size 0
    // gives a valid block of no floats; an allocation failure leaves null data with size n.
    void setSize(long n);
    int getSize() const { return m_size; }
    float* getData() { return m_data; }
    const float* getData() const { return m_data; }
    void clear();
    // Moves floats n..size-1 down to 0..size-n-1; the last n keep their values. Does nothing
    // unless 1 <= n < size and there is data.
    void shiftLeft(int n);

private:
    float* m_data = nullptr;
    int m_size = 0;
};

}  // namespace MEMORY
}  // namespace DSP
