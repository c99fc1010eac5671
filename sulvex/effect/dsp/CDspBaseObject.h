// Common interface of the library's sample processors: per-sample stereo and mono processing, with
// buffer and in-place variants built on them.
#pragma once

namespace DSP {

class CDspBaseObject {
public:
    virtual void setSampleRate(float sampleRate) = 0;  // Hz
    virtual float getSampleRate() { return m_sampleRate; }
    virtual void reset() = 0;
    virtual void process(float& inL, float& inR, float& outL, float& outR) {}
    virtual void process(float& in, float& out) {}
    virtual void processBuffer(float** in, float** out, long n);
    virtual void processBuffer(float* in, float* out, long n);
    virtual void processReplace(float& x) { process(x, x); }
    virtual void processReplace(float& left, float& right) { process(left, right, left, right); }
    virtual void processBufferReplace(float** buffer, long n) { processBuffer(buffer, buffer, n); }
    virtual void processBufferReplace(float* buffer, long n) { processBuffer(buffer, buffer, n); }
    virtual long getLatencySamples() { return 0; }
    virtual ~CDspBaseObject() = default;

protected:
    float m_sampleRate = 44100.f;
};

// A pair of gains; constructed by the effect, not applied anywhere.
class CCrossFader {
public:
    float m_gainA = 1.f;
    float m_gainB = 1.f;
};

}  // namespace DSP
