/*
 * Keeps two sine oscillators in step by passing each setting to both, doubled for the second where
 * it is a frequency, offset or phase. The absolute variant reads the first alone and folds its
 * negative half-waves upward.
 */
#include "sulvex/effect/dsp/CDoubleSineOSC.h"

namespace DSP {
namespace Generators {

CDoubleSineOSC::CDoubleSineOSC() {
    m_first.setSampleRate(44100.0);
    m_second.setSampleRate(44100.0);
}

void CDoubleSineOSC::setSampleRate(double sampleRate) {
    m_first.setSampleRate(sampleRate);
    m_second.setSampleRate(sampleRate);
}

void CDoubleSineOSC::recalculate() {
    m_first.recalculate();
    m_second.recalculate();
}

void CDoubleSineOSC::setFrequency(double frequency) {
    m_first.setFrequency(frequency);
    m_second.setFrequency(2.0 * frequency);
}

double CDoubleSineOSC::getSample_double() {
    // Halving the sum keeps the mix within -1..1 as long as both sines stay within it.
    return (m_first.getSample_double() + m_second.getSample_double()) * 0.5;
}

float CDoubleSineOSC::getSample_float() {
    return (m_first.getSample_float() + m_second.getSample_float()) * 0.5f;
}

void CDoubleSineOSC::reset() {
    m_first.reset();
    m_second.reset();
}

void CDoubleSineOSC::setStartOffset(double offset) {
    m_first.setStartOffset(offset);
    // The second sine runs twice as fast, so an offset of 0.25 in the first matches 0.5 here.
    m_second.setStartOffset(2.0 * offset);
}

void CDoubleSineOSC::setCurrentPhase(double phase) {
    m_first.setCurrentPhase(phase);
    m_second.setCurrentPhase(2.0 * phase);
}

// Only the first sine is advanced on these paths.
float CDoubleAbsSineOSC::getSample_float() {
    const float s = m_first.getSample_float();
    // 0.8 stays 0.8, while -0.8 becomes 0.4.
    return s >= 0.f ? s : -0.5f * s;
}

double CDoubleAbsSineOSC::getSample_double() {
    const double s = m_first.getSample_double();
    return s >= 0.0 ? s : -0.5 * s;
}

}  // namespace Generators
}  // namespace DSP
