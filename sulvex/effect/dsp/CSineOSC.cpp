/*
 * Generates a sine by turning a point through a fixed angle per sample and returning its x. From
 * the start point (0, -1), n steps of angle w give x = sin(n w) and y = -cos(n w). The float and
 * double outputs turn separate points with the same coefficients. Offsets move the float point
 * alone: setStartOffset() leaves the result pending for the next float sample, setCurrentPhase()
 * applies it at once.
 */
#include "sulvex/effect/dsp/CSineOSC.h"

#include <algorithm>
#include <cmath>

namespace DSP {
namespace Generators {

namespace {
double clampUnit(double v) { return std::min(1.0, std::max(-1.0, v)); }
}  // namespace

CSineOSC::CSineOSC() { recalculate(); }

void CSineOSC::recalculate() {
    const float w = static_cast<float>(m_frequency * (2.0 * M_PI) / m_sampleRate);
    const float w2 = w * w;
    m_sin = w * (((((w2 * -2.39e-8f + 2.7526e-6f) * w2 - 0.000198409f) * w2 + 0.008333332f) * w2 -
                  0.16666667f) * w2 + 1.f);
    m_cos = w2 * ((((w2 * -2.605e-7f + 2.47609e-5f) * w2 - 0.0013888397f) * w2 + 0.04166664f) * w2 - 0.5f) +
            1.f;
    // The double path takes the float results, so both paths turn by the same step.
    m_sinD = m_sin;
    m_cosD = m_cos;
}

void CSineOSC::setFrequency(double frequency) {
    GeneratorBase::setFrequency(std::min(m_sampleRate * 0.5 - 10.0, frequency));
}

float CSineOSC::getSample_float() {
    if (m_pending) {
        m_x = static_cast<float>(m_pendingX);
        m_y = static_cast<float>(m_pendingY);
        m_pending = false;
    }
    const float x = m_x * m_cos - m_y * m_sin;
    const float y = m_y * m_cos + m_x * m_sin;
    // Both new coordinates are computed from the old pair before either is stored.
    m_x = x;
    m_y = y;
    return x;
}

double CSineOSC::getSample_double() {
    const double y = m_cosD * m_yD + m_xD * m_sinD;
    const double x = m_xD * m_cosD - m_yD * m_sinD;
    m_xD = static_cast<float>(x);
    m_yD = y;
    return m_xD;
}

void CSineOSC::reset() {
    m_x = 0.f;
    m_y = -1.f;
    m_xD = 0.0;
    m_yD = -1.0;
    m_pendingX = 0.0;
    m_pendingY = -1.0;
    m_pending = false;
    m_storedOffset = 0.0;
}

// Moves the pending point by the offset's change, as an angle added to each coordinate's arc sine.
void CSineOSC::applyOffset(double offset) {
    m_pendingX = m_x;
    m_pendingY = m_y;
    const float d = static_cast<float>(offset - m_storedOffset);
    if (d == 0.f) return;
    // asin is defined on -1..1 only, and rounding in the rotation can carry a coordinate slightly
    // past it.
    m_pendingX = clampUnit(m_pendingX);
    m_pendingY = clampUnit(m_pendingY);
    // The offset is in cycles: 0.25 gives pi / 2, which moves the start point (0, -1) to (1, 0).
    const float delta = (d + d) * 3.1415927f;
    m_pendingY = std::sin(static_cast<double>(static_cast<float>(std::asin(m_pendingY)) + delta));
    m_pendingX = std::sin(static_cast<double>(static_cast<float>(std::asin(m_pendingX)) + delta));
    m_storedOffset = offset;
    m_pendingX = clampUnit(m_pendingX);
    m_pendingY = clampUnit(m_pendingY);
    m_pending = true;
}

void CSineOSC::setStartOffset(double offset) {
    GeneratorBase::setStartOffset(offset);
    applyOffset(offset);
}

void CSineOSC::setCurrentPhase(double phase) {
    m_x = 0.f;
    m_y = -1.f;
    applyOffset(phase);
    m_pending = false;
    m_x = static_cast<float>(m_pendingX);
    m_y = static_cast<float>(m_pendingY);
    m_storedOffset = 0.0;
}

}  // namespace Generators
}  // namespace DSP
