/*
 * Generates a triangle from a value and a direction, both of which step() updates for each sample.
 * The float and double outputs run on separate pairs. An offset change is worked out by
 * applyOffset() on the float pair: setStartOffset() leaves the result pending until the next float
 * sample, setCurrentPhase() copies it in at once. The double pair takes no offsets.
 */
#include "sulvex/effect/dsp/CTriangleOSC.h"

#include <algorithm>
#include <cmath>

namespace DSP {
namespace Generators {

namespace {
constexpr double kPi = M_PI;
constexpr double kTwoPi = 2.0 * M_PI;
constexpr double kTwoOverPi = 0.6366197723675814;

template <typename T>
void step(T increment, T& value, T& direction) {
    const T v = increment * direction + value;
    if (v > T(1)) {
        // Folds the overshoot back: 0.7 + 0.5 = 1.2 becomes 0.8, and the direction turns to
        // falling. The branch below mirrors this, -1.2 becoming -0.8.
        value = (std::floor(v) - v) + T(1);
        direction = -direction;
    } else if (v < T(-1)) {
        value = (-v - std::floor(-v)) - T(1);
        direction = -direction;
    } else {
        value = v;
    }
}
}  // namespace

CTriangleOSC::CTriangleOSC() {
    applyOffset(0.0);
    recalculate();
}

void CTriangleOSC::recalculate() {
    // A period covers a distance of 4 (0 to 1, to -1, back to 0), hence the factor: 441 Hz at
    // 44100 Hz moves 0.04 per sample, 100 samples a period.
    m_increment = static_cast<float>(4.0 * m_frequency / m_sampleRate);
    m_incrementD = 4.0 * m_frequency * (1.0 / m_sampleRate);
}

void CTriangleOSC::setFrequency(double frequency) {
    GeneratorBase::setFrequency(std::min(m_sampleRate * 0.5 - 10.0, frequency));
}

float CTriangleOSC::getSample_float() {
    if (m_pending) {
        m_value = static_cast<float>(m_pendingValue);
        m_direction = static_cast<float>(m_pendingDirection);
        m_pending = false;
    }
    step(m_increment, m_value, m_direction);
    return m_value;
}

double CTriangleOSC::getSample_double() {
    step(m_incrementD, m_valueD, m_directionD);
    return m_valueD;
}

void CTriangleOSC::reset() {
    m_value = 0.f;
    m_direction = 1.f;
    m_valueD = 0.0;
    m_directionD = 1.0;
    applyOffset(0.0);
}

// Turns the current value and direction into an angle of the cycle, adds the offset's change and
// turns the result back into a pending value and direction.
void CTriangleOSC::applyOffset(double offset) {
    m_pendingValue = m_value;
    m_pendingDirection = m_direction;
    const float d = static_cast<float>(offset - m_storedOffset);
    if (d == 0.f) return;

    const double v = std::min(1.0, std::max(-1.0, m_pendingValue));
    m_pendingValue = v;
    double phi;
    // Each value between the peaks occurs twice per cycle, so the direction picks the angle: 0.5
    // is pi / 4 when rising and 3 pi / 4 when falling.
    if (m_pendingDirection > 0.0)
        phi = v >= 0.0 ? v * kPi / 2.0 : kTwoPi + v * kPi / 2.0;
    else
        phi = kPi - v * kPi / 2.0;

    m_storedOffset += d;
    double p = kTwoPi * m_storedOffset + phi;
    if (p >= kTwoPi) p -= kTwoPi;
    if (p >= 0.0) {
        // Each quarter of the cycle is one straight piece. Falling at 0.5 with a stored offset of
        // 0.25, p is 5 pi / 4, which gives -0.5, still falling.
        if (p < kPi / 2.0) {
            m_pendingDirection = 1.0;
            m_pendingValue = p * kTwoOverPi;
        } else if (p < kPi) {
            m_pendingDirection = -1.0;
            m_pendingValue = 1.0 - (p - kPi / 2.0) * kTwoOverPi;
        } else if (p < 1.5 * kPi) {
            m_pendingDirection = -1.0;
            m_pendingValue = (kPi - p) * kTwoOverPi;
        } else {
            m_pendingDirection = 1.0;
            m_pendingValue = (p - 1.5 * kPi) * kTwoOverPi - 1.0;
        }
    }
    m_pendingValue = std::min(1.0, std::max(-1.0, m_pendingValue));
    m_pending = true;
}

void CTriangleOSC::setStartOffset(double offset) {
    GeneratorBase::setStartOffset(offset);
    applyOffset(offset);
}

void CTriangleOSC::setCurrentPhase(double phase) {
    m_value = 0.f;
    applyOffset(phase);
    m_pending = false;
    m_value = static_cast<float>(m_pendingValue);
    m_direction = static_cast<float>(m_pendingDirection);
    // The next start offset is then measured from zero.
    m_storedOffset = 0.0;
}

}  // namespace Generators
}  // namespace DSP
