// A pair of float channel buffers, owned (zeroed, 16-byte aligned) or borrowed from the host,
// with copy and add helpers. Used on the audio thread only.
#pragma once

#include <stdexcept>

namespace Arbel {

// dst[i] += src[i] for i = 0..n-1.
void memaddFloat(float* dst, float* src, long n);

// Raised when a caller breaks the size contract of copyTo, addTo or copyFrom; what() is the text.
class AudioBusError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class AudioStereoBus {
public:
    enum Ownership { kNoBuffers = -1, kExternalBuffers = 0, kOwnBuffers = 1 };

    AudioStereoBus() = default;
    ~AudioStereoBus();
    AudioStereoBus(const AudioStereoBus&) = delete;
    AudioStereoBus& operator=(const AudioStereoBus&) = delete;

    // Two zeroed buffers of n floats (any own buffers are freed first); returns 4n.
    long createBusWithOwnBuffer(long n);
    // Borrows channels[0] and channels[1] for n frames.
    void createBusWithExternalBuffer(float** channels, long n);
    // Sets the frame count of own buffers without reallocating while n fits the allocation;
    // returns false (nothing changed) otherwise.
    bool setFrames(long n);
    // Moves borrowed pointers n samples on; own buffers and empty buses stay.
    void advanceBuffer(int n);
    void clear();

    void copyTo(float** dst, long n);
    void addTo(float** dst, long n);
    // Own buffers grow to n frames when they are shorter; borrowed ones must already hold n.
    void copyFrom(float** src, long n);
    void copyTo(AudioStereoBus* dst, long n);
    void addTo(AudioStereoBus* dst, long n);
    void copyFrom(AudioStereoBus* src, long n);

    float* getLeft() const { return m_left; }
    float* getRight() const { return m_right; }
    long getFrames() const { return m_frames; }
    long getBytes() const { return m_bytes; }
    int getOwnership() const { return m_ownership; }
    long getCapacity() const { return m_capacity; }

private:
    void freeOwn();

    float* m_left = nullptr;
    float* m_right = nullptr;
    long m_frames = 0;
    long m_bytes = 0;
    int m_ownership = kNoBuffers;
    long m_capacity = 0;  // frames allocated for own buffers
};

}  // namespace Arbel
