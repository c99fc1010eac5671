// Base of the compressor and the delay line: a bypass flag and a sample rate.
#pragma once

class FXModule {
public:
    virtual ~FXModule() = default;
    virtual void setSampleRate(float sampleRate) { m_sampleRate = sampleRate; }  // Hz
    virtual void setBypass(bool bypass) { m_bypass = bypass; }
    virtual bool isBypassed() { return m_bypass; }
    virtual void reset() {}

    float getSampleRate() const { return m_sampleRate; }

protected:
    bool m_bypass = false;
    float m_sampleRate = 44100.f;
};
