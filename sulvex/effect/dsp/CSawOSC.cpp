/*
 * Generates a saw from a phase counted in cycles, which grows by frequency / sample rate per
 * sample. The float and double outputs keep separate phases. A start offset is turned into a
 * pending phase that the next float sample picks up, while setCurrentPhase() changes the float
 * phase at once; neither touches the double phase.
 */
#include "sulvex/effect/dsp/CSawOSC.h"

#include <algorithm>
#include <cmath>

namespace DSP {
namespace Generators {

namespace {
constexpr double kTwoPi = 2.0 * M_PI;
constexpr double kInvTwoPi = 0.15915494309189535;
}  // namespace

CSawOSC::CSawOSC() { recalculate(); }

void CSawOSC::recalculate() {
    m_increment = static_cast<float>(m_frequency / m_sampleRate);
    m_incrementD = m_frequency * (1.0 / m_sampleRate);
}

void CSawOSC::setFrequency(double frequency) {
    GeneratorBase::setFrequency(std::min(m_sampleRate * 0.5 - 10.0, frequency));
}

float CSawOSC::getSample_float() {
    if (m_pending) {
        m_phase = static_cast<float>(m_pendingPhase);
        m_pending = false;
    }
    m_phase += m_increment;
    // A phase of 0.75 with an increment of 0.5 reaches 1.25 and wraps to 0.25, giving an output of
    // 0.5.
    if (m_phase > 1.f) m_phase -= std::floor(m_phase);
    return static_cast<float>(1.0 - 2.0 * static_cast<double>(m_phase));
}

double CSawOSC::getSample_double() {
    m_phaseD += m_incrementD;
    if (m_phaseD > 1.0) m_phaseD -= std::floor(m_phaseD);
    return 2.0 * m_phaseD - 1.0;
}

void CSawOSC::reset() {
    m_phase = 0.f;
    m_phaseD = 0.0;
    m_storedOffset = 0.0;
}

double CSawOSC::phaseForAngle(double extraAngle) const {
    double a = kTwoPi * m_storedOffset + extraAngle;
    // Takes off at most two turns; the clamp below bounds what remains, so a negative angle gives
    // phase 0.
    if (a >= kTwoPi) {
        const double once = a - kTwoPi;
        a = once >= kTwoPi ? a - 2.0 * kTwoPi : once;
    }
    return std::min(1.0, std::max(0.0, a * kInvTwoPi));
}

void CSawOSC::setStartOffset(double offset) {
    GeneratorBase::setStartOffset(offset);
    m_pendingPhase = m_phase;
    const float d = static_cast<float>(offset - m_storedOffset);
    if (d == 0.f) return;
    m_pendingPhase = std::min(1.0, std::max(-1.0, m_pendingPhase));
    m_storedOffset += d;
    // phaseForAngle() reads m_storedOffset, so that has to be updated first.
    m_pendingPhase = phaseForAngle(kTwoPi * m_pendingPhase);
    m_pending = true;
}

void CSawOSC::setCurrentPhase(double phase) {
    m_pendingPhase = 0.0;
    m_phase = 0.f;
    const float d = static_cast<float>(phase - m_storedOffset);
    if (d != 0.f) {
        m_storedOffset += d;
        m_pendingPhase = phaseForAngle(0.0);
    }
    m_pending = false;
    m_phase = static_cast<float>(m_pendingPhase);
    // Later start offsets are measured from this new phase.
    m_storedOffset = 0.0;
}

}  // namespace Generators
}  // namespace DSP
