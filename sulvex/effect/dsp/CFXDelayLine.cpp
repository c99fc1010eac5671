/*
 * Sizes the two delay rings and carries their content and write position over to a new size. The
 * setters lead to resize, which works on one channel at a time, and setSampleRate sizes both rings
 * again from the lengths kept in the channels.
 */
#include "sulvex/effect/dsp/CFXDelayLine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {
long lengthToSamples(float length) {
    // Non-finite and non-positive lengths become 0, which resize takes as a release.
    if (!std::isfinite(length) || length <= 0.f) return 0;
    return static_cast<long>(std::min(std::trunc(length), 2147483647.f));
}
}  // namespace

CFXDelayLine::CFXDelayLine() {
    setLeftBuffer(0);
    setRightBuffer(lengthToSamples(m_right.length));
}

void CFXDelayLine::setLeftBuffer(long n) { resize(m_left, n); }

void CFXDelayLine::setRightBuffer(long n) { resize(m_right, n); }

void CFXDelayLine::resize(Channel& channel, long n) {
    if (n < 1) {
        m_resizing = true;
        channel.size = 0;
        // Swapping with an empty vector gives the memory back, which clear need not do.
        std::vector<float>().swap(channel.ring);
        m_resizing = false;
        return;
    }
    if (n > INT32_MAX / 2) return;  // the ring size must stay a 32-bit count
    const int newSize = static_cast<int>(2 * n);
    if (newSize == channel.size) return;

    m_resizing = true;
    std::vector<float> ring(static_cast<size_t>(newSize), 0.f);
    float step = 1.f;
    const int oldSize = channel.size;
    if (oldSize > 0 && !channel.ring.empty()) {
        // Growing from 8 to 16 floats gives step 0.5: new float 1 is the mean of old 0 and 1, and
        // new float 15 repeats old 7, as nothing follows it.
        step = static_cast<float>(oldSize) / static_cast<float>(newSize);
        float p = 0.f;
        for (int k = 0; k < newSize; ++k) {
            const int i = static_cast<int>(std::floor(p));
            const float t = p - static_cast<float>(i);
            const float a = i < oldSize ? channel.ring[static_cast<size_t>(i)] : 0.f;
            const float b = i + 1 < oldSize ? channel.ring[static_cast<size_t>(i) + 1] : a;
            ring[static_cast<size_t>(k)] = (1.f - t) * a + t * b;
            p += step;
        }
    }
    channel.ring.swap(ring);
    channel.size = newSize;
    // The write position scales with the content: at step 0.5, index 3 moves to 6.
    const long write = static_cast<long>(std::trunc(static_cast<float>(channel.writeIndex) / step));
    channel.writeIndex = static_cast<int>(write % newSize);
    // In a ring of 2n, n ahead is also n behind: write 6 with n = 8 puts read at 14.
    channel.readIndex = static_cast<int>((channel.writeIndex + n) % newSize);
    m_resizing = false;
}

void CFXDelayLine::setSampleRate(float sampleRate) {
    FXModule::setSampleRate(sampleRate);
    setLeftBuffer(lengthToSamples(m_left.length));
    setRightBuffer(lengthToSamples(m_right.length));
}

void CFXDelayLine::reset() {
    std::fill(m_left.ring.begin(), m_left.ring.end(), 0.f);
    std::fill(m_right.ring.begin(), m_right.ring.end(), 0.f);
}
