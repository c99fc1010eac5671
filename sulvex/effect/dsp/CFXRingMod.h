// Ring modulator: multiplies the signal by 1 - carrier * depth, with the depth gliding towards
// its target (0.005 of the distance per frame).
#pragma once

#include "sulvex/effect/dsp/CDspBaseObject.h"
#include "sulvex/effect/dsp/CSineOSC.h"

namespace DSP {
namespace FX {

// Numbered parameters on top of the processor interface.
class CFXBase : public CDspBaseObject {
public:
    virtual void setParameter(int index, float value) {}
    virtual float getParameter(int index) { return 0.f; }
    ~CFXBase() override = default;
};

class CFXRingMod : public CFXBase {
public:
    enum { kFrequency = 0, kDepth = 1 };

    CFXRingMod();

    void setSampleRate(float sampleRate) override;
    void reset() override;
    void process(float& inL, float& inR, float& outL, float& outR) override;
    void process(float& in, float& out) override;
    // 0: carrier frequency in Hz, limited to 1..16000; 1: depth, limited to -1..1.
    void setParameter(int index, float value) override;

    float frequency() const { return m_frequency; }
    float targetDepth() const { return m_targetDepth; }
    float smoothedDepth() const { return m_depth; }

private:
    float nextFactor();

    Generators::CSineOSC m_carrier;
    float m_frequency = 2000.f;
    float m_targetDepth = 0.f;
    float m_depth = 0.f;
};

}  // namespace FX
}  // namespace DSP
