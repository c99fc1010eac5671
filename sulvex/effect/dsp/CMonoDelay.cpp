/*
 * Delays one channel, or a stereo pair, by a whole number of samples. setDelay() sizes the ring
 * and sets both positions, step() advances them by one slot per sample, and the process methods
 * loop over step(). The stereo class passes lengths, rates and resets on to its two lines. A
 * reused buffer keeps its old samples until reset() zeroes them.
 */
#include "sulvex/effect/dsp/CMonoDelay.h"

#include <cmath>
#include <cstring>

#include "sulvex/effect/dsp/AlignedMemory.h"

namespace DSP {
namespace DELAY {

namespace {
// Delays are 32-bit sample counts; non-finite or negative lengths mean no delay.
long toSamples(float value) {
    if (!std::isfinite(value) || value <= 0.f) return 0;
    if (value >= 2147483647.f) return INT32_MAX;
    return static_cast<long>(std::trunc(value));
}
}  // namespace

CMonoDelayBase::~CMonoDelayBase() { MEMORY::freeBuffer(m_buffer); }

void CMonoDelayBase::setDelay(long samples) {
    long d = samples < 0 ? 0 : (samples > INT32_MAX ? INT32_MAX : samples);
    if (d > m_capacity) {
        float* grown = MEMORY::getEmptyBufferFloat(2 * d + 1);
        if (grown) {
            // The old buffer is freed after the new one is in place, so a failed allocation leaves
            // the line working.
            float* old = m_buffer;
            m_buffer = grown;
            m_allocated = 2 * d + 1;
            m_capacity = d;
            MEMORY::freeBuffer(old);
        } else {
            d = m_capacity;  // no memory for the longer line: keep the longest it can hold
        }
    }
    m_delay = d;
    m_write = m_buffer;
    // With d = 3 the ring has 6 slots: writing starts at slot 0 and reading at 3, so the fourth
    // call reads slot 0, written three samples earlier.
    m_read = m_buffer ? m_buffer + d : nullptr;
    m_ringEnd = m_buffer ? m_buffer + 2 * d : nullptr;
}

void CMonoDelayBase::setDelay(float milliseconds) {
    m_delayTimeMs = milliseconds;
    // 2.5 ms at 48000 Hz gives 120 + 1 = 121 samples.
    setDelay(toSamples(milliseconds * m_sampleRate * 0.001f) + 1);
}

void CMonoDelayBase::setSampleRate(float sampleRate) {
    // Needs the old rate, so it runs before m_sampleRate is overwritten: 441 samples at 44100 Hz
    // become 882 at 88200 Hz. A zero rate on either side skips the scaling.
    if (sampleRate != 0.f && m_sampleRate != 0.f)
        setDelay(toSamples((sampleRate / m_sampleRate) * static_cast<float>(m_delay)));
    m_sampleRate = sampleRate;
}

int CMonoDelayBase::getDelaytimeMS() {
    if (m_sampleRate == 0.f) return 0;
    return static_cast<int>(std::trunc(static_cast<double>(m_delay) / m_sampleRate * 1000.0));
}

void CMonoDelayBase::reset() {
    if (m_buffer) std::memset(m_buffer, 0, sizeof(float) * static_cast<size_t>(m_allocated));
}

float CMonoDelayBase::step(float x) {
    if (!m_buffer) return x;  // a line that never had a delay passes its input
    *m_write++ = x;
    // Reading after the write makes a delay of 0 return x itself, since both positions then share
    // one slot.
    const float y = *m_read++;
    // With a delay of 0 the ring is empty: both positions stay at the buffer start.
    if (m_write >= m_ringEnd) m_write = m_buffer;
    if (m_read >= m_ringEnd) m_read = m_buffer;
    return y;
}

CSimpleMonoDelay::CSimpleMonoDelay() { m_sampleRate = 44100.f; }

float CSimpleMonoDelay::processReplace(float x) { return step(x); }

void CSimpleMonoDelay::processReplace(float* buffer, long n) {
    for (long i = 0; i < n; ++i) buffer[i] = step(buffer[i]);
}

void CSimpleMonoDelay::processBuffer(float* in, float* out, long n) {
    for (long i = 0; i < n; ++i) out[i] = step(in[i]);
}

void CSimpleMonoDelay::processBypass(float* buffer, long n) {
    for (long i = 0; i < n; ++i) step(buffer[i]);
}

void CStereoDelayBase::setDelay(long samples) {
    m_left.CMonoDelayBase::setDelay(samples);
    m_right.CMonoDelayBase::setDelay(samples);
}

void CStereoDelayBase::setDelay(float milliseconds) {
    setDelay(toSamples(milliseconds * m_sampleRate * 0.001f));
}

void CStereoDelayBase::setSampleRate(float sampleRate) {
    m_sampleRate = sampleRate;
    m_left.setSampleRate(sampleRate);
    m_right.setSampleRate(sampleRate);
}

void CStereoDelayBase::reset() {
    m_left.reset();
    m_right.reset();
}

}  // namespace DELAY
}  // namespace DSP
