// Effect units that are set up next to the filter chain but not placed in the audio path: they
// hold their settings and state so a later processing stage can use them.
#pragma once

namespace DSP {

class CFXProcessorBase {
public:
    virtual void setSampleRate(float sampleRate) { m_sampleRate = sampleRate; }  // Hz
    virtual void reset() {}
    virtual ~CFXProcessorBase() = default;

    float getSampleRate() const { return m_sampleRate; }

protected:
    float m_sampleRate = 0.f;
};

namespace FX {

class CDistortion : public CFXProcessorBase {
public:
    float m_settings[6] = {0.f, 10.f, 1.f, 0.f, 0.43f, 1.f};
};

class CRateReduction : public CFXProcessorBase {
public:
    void reset() override {
        m_state[0] = 0;
        m_state[1] = 0;
        m_state[2] = 0;
    }

    float m_factors[2] = {1.f, 1.f};
    int m_state[3] = {0, 0, 0};
};

}  // namespace FX
}  // namespace DSP
