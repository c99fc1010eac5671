// Fixed integer delays on a ring buffer. The write position runs d samples behind the read
// position on a ring of 2*d floats, so each sample read was written d samples earlier.
#pragma once

#include <cstdint>

#include "sulvex/effect/dsp/CDspBaseObject.h"

namespace DSP {
namespace DELAY {

class CMonoDelayBase : public CDspBaseObject {
public:
    void setSampleRate(float sampleRate) override;  // Hz; keeps the delay's time
    void reset() override;                           // zeroes the whole buffer

    ~CMonoDelayBase() override;
    // Delay time in milliseconds: trunc(ms * rate / 1000) + 1 samples.
    virtual void setDelay(float milliseconds);
    // Delay in samples; negative values mean 0. Grows the buffer when needed, else reuses it.
    virtual void setDelay(long samples);
    virtual long getDelayTimeSamples() { return m_delay; }
    virtual int getDelaytimeMS();

    bool hasBuffer() const { return m_buffer != nullptr; }
    long capacity() const { return m_capacity; }
    float delayTimeMs() const { return m_delayTimeMs; }

protected:
    CMonoDelayBase() = default;
    CMonoDelayBase(const CMonoDelayBase&) = delete;
    CMonoDelayBase& operator=(const CMonoDelayBase&) = delete;

    // Writes x into the ring and returns the sample written d samples earlier.
    float step(float x);

    float* m_buffer = nullptr;
    float* m_read = nullptr;
    float* m_write = nullptr;
    float* m_ringEnd = nullptr;
    long m_allocated = 0;  // floats in the buffer: 2 * capacity + 1
    long m_delay = 0;      // samples
    long m_capacity = 0;   // largest delay the buffer holds
    float m_delayTimeMs = 0.f;
};

// The line's own processReplace forms hide the base's in-place reference forms on purpose: a
// call with one float takes the value form, which returns the delayed sample.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
class CSimpleMonoDelay : public CMonoDelayBase {
public:
    CSimpleMonoDelay();
    ~CSimpleMonoDelay() override = default;

    void processBuffer(float* in, float* out, long n) override;
    virtual void processReplace(float* buffer, long n);
    // Keeps the line filled while the output is not used: the buffer is left as it is.
    virtual void processBypass(float* buffer, long n);
    virtual float processReplace(float x);
};
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

class CStereoDelayBase {
public:
    virtual ~CStereoDelayBase() = default;
    // trunc(ms * rate / 1000) samples on both lines, without the extra sample of the mono line.
    virtual void setDelay(float milliseconds);
    virtual void setDelay(long samples);
    virtual void setSampleRate(float sampleRate);
    virtual float getSampleRate() { return m_sampleRate; }
    virtual long getDelayTimeSamples() { return m_left.getDelayTimeSamples(); }
    virtual void reset();

    CSimpleMonoDelay& left() { return m_left; }
    CSimpleMonoDelay& right() { return m_right; }

protected:
    float m_sampleRate = 44100.f;
    CSimpleMonoDelay m_left;
    CSimpleMonoDelay m_right;
};

class CSimpleStereoDelay : public CStereoDelayBase {
public:
    CSimpleStereoDelay() { m_sampleRate = 44100.f; }
};

}  // namespace DELAY
}  // namespace DSP
