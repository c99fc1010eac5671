/*
 * Holds two channel pointers together with a record of who owns them, and that record decides what
 * an operation may do: only own buffers are freed or resized, only borrowed ones advance. Both
 * create functions drop what the bus held before, so a bus can change from one kind to the other.
 */
#include "sulvex/framework/AudioStereoBus.h"

#include <cstring>

#include "sulvex/effect/dsp/AlignedMemory.h"

namespace Arbel {

void memaddFloat(float* dst, float* src, long n) {
    for (long i = 0; i < n; ++i) dst[i] += src[i];
}

AudioStereoBus::~AudioStereoBus() { freeOwn(); }

// Borrowed pointers are forgotten, not freed. The fields return to the empty state, so a second
// call frees nothing.
void AudioStereoBus::freeOwn() {
    if (m_ownership == kOwnBuffers) {
        DSP::MEMORY::freeBuffer(m_left);
        DSP::MEMORY::freeBuffer(m_right);
    }
    m_left = m_right = nullptr;
    m_frames = m_bytes = m_capacity = 0;
    m_ownership = kNoBuffers;
}

long AudioStereoBus::createBusWithOwnBuffer(long n) {
    freeOwn();
    m_left = DSP::MEMORY::getEmptyBufferFloat(n);
    m_right = DSP::MEMORY::getEmptyBufferFloat(n);
    // One channel alone is of no use: the bus stays empty and 0 reports the failure.
    if (!m_left || !m_right) {
        DSP::MEMORY::freeBuffer(m_left);
        DSP::MEMORY::freeBuffer(m_right);
        m_left = m_right = nullptr;
        return 0;
    }
    m_frames = m_capacity = n;
    m_bytes = n * static_cast<long>(sizeof(float));
    m_ownership = kOwnBuffers;
    return m_bytes;
}

void AudioStereoBus::createBusWithExternalBuffer(float** channels, long n) {
    freeOwn();
    m_left = channels ? channels[0] : nullptr;
    m_right = channels ? channels[1] : nullptr;
    m_frames = n;
    m_bytes = n * static_cast<long>(sizeof(float));
    m_ownership = kExternalBuffers;
}

bool AudioStereoBus::setFrames(long n) {
    // Capacity, not the present count, is the limit: a bus allocated for 512 frames and set to 128
    // can go back to 512, but not to 513.
    if (m_ownership != kOwnBuffers || n < 0 || n > m_capacity) return false;
    m_frames = n;
    m_bytes = n * static_cast<long>(sizeof(float));
    return true;
}

// Only the pointers move; m_frames keeps counting the slice from the new position.
void AudioStereoBus::advanceBuffer(int n) {
    if (m_ownership != kExternalBuffers) return;
    if (m_left) m_left += n;
    if (m_right) m_right += n;
}

void AudioStereoBus::clear() {
    if (m_bytes <= 0) return;
    if (m_left) std::memset(m_left, 0, static_cast<size_t>(m_bytes));
    if (m_right) std::memset(m_right, 0, static_cast<size_t>(m_bytes));
}

void AudioStereoBus::copyTo(float** dst, long n) {
    // Here n is the room in dst, and the bus's own count decides how much is copied: 64 frames
    // held and n = 256 copies 64 and leaves the rest of dst as it was.
    if (m_frames > n) throw AudioBusError("AudioStereoBus::copyTo( float**, long): DST<SRC\n");
    if (m_bytes <= 0) return;
    std::memcpy(dst[0], m_left, static_cast<size_t>(m_bytes));
    std::memcpy(dst[1], m_right, static_cast<size_t>(m_bytes));
}

void AudioStereoBus::addTo(float** dst, long n) {
    // The check runs the other way from copyTo, because here n is the number of frames added and
    // the bus must hold at least that many.
    if (n > m_frames) throw AudioBusError("AudioStereoBus::addTo( float**, long): DST > SRC\n");
    memaddFloat(dst[0], m_left, n);
    memaddFloat(dst[1], m_right, n);
}

void AudioStereoBus::copyFrom(float** src, long n) {
    if (m_frames < n) {
        if (m_ownership != kOwnBuffers)
            throw AudioBusError("AudioStereoBus::copyFrom( float**, long): DST < SRC\n");
        // setFrames comes first because it reuses the allocation; new buffers are made only when n
        // exceeds the capacity. If that fails, the bus is left empty and nothing is copied.
        if (!setFrames(n) && createBusWithOwnBuffer(n) == 0) return;  // allocation failed
    }
    if (n <= 0) return;
    std::memcpy(m_left, src[0], static_cast<size_t>(n) * sizeof(float));
    std::memcpy(m_right, src[1], static_cast<size_t>(n) * sizeof(float));
}

void AudioStereoBus::copyTo(AudioStereoBus* dst, long n) {
    float* channels[2] = {dst->m_left, dst->m_right};
    copyTo(channels, n);
}

void AudioStereoBus::addTo(AudioStereoBus* dst, long n) {
    float* channels[2] = {dst->m_left, dst->m_right};
    addTo(channels, n);
}

void AudioStereoBus::copyFrom(AudioStereoBus* src, long n) {
    float* channels[2] = {src->m_left, src->m_right};
    copyFrom(channels, n);
}

}  // namespace Arbel
