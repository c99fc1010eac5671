/*
 * Each frame takes one glide step and one carrier sample in nextFactor, and both process overloads
 * scale their input by the result.
 */
#include "sulvex/effect/dsp/CFXRingMod.h"

#include <algorithm>

namespace DSP {
namespace FX {

CFXRingMod::CFXRingMod() { m_carrier.setFrequency(2000.0); }

void CFXRingMod::setSampleRate(float sampleRate) {
    m_sampleRate = sampleRate;
    m_carrier.setSampleRate(sampleRate);
    reset();
}

void CFXRingMod::reset() { m_carrier.reset(); }

void CFXRingMod::setParameter(int index, float value) {
    if (index == kFrequency) {
        m_frequency = std::min(16000.f, std::max(1.f, value));
        m_carrier.setFrequency(m_frequency);
    } else if (index == kDepth) {
        m_targetDepth = std::min(1.f, std::max(-1.f, value));
    }
}

float CFXRingMod::nextFactor() {
    // From 0 towards 1 the depth goes 0.005, then 0.009975. The 1e-19 makes a glide to 0 settle
    // near 2e-17, well above the denormal floats.
    const double glided = static_cast<double>(m_depth) +
                          static_cast<double>(m_targetDepth - m_depth) * 0.005 + 1e-19;
    m_depth = std::min(1.f, std::max(-1.f, static_cast<float>(glided)));
    return 1.f - m_carrier.getSample_float() * m_depth;
}

void CFXRingMod::process(float& in, float& out) { out = nextFactor() * in; }

void CFXRingMod::process(float& inL, float& inR, float& outL, float& outR) {
    // Called once per frame, so both channels share one factor and the carrier keeps its pitch.
    const float m = nextFactor();
    outL = m * inL;
    outR = m * inR;
}

}  // namespace FX
}  // namespace DSP
