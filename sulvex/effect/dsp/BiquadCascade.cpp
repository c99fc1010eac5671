/*
 * Manages the coefficient sets and the memory of a chain of biquads. Owners write designed
 * coefficients, while the processing multiplies with a separate current set that reaches the
 * design by gliding, by the jump after a reset, or through takeDesigned and setCurrent.
 * Redesigning in the middle of a signal therefore leaves both the current set and the filter
 * memory alone.
 */
#include "sulvex/effect/dsp/BiquadCascade.h"

#include "sulvex/effect/dsp/FilterAnalyzer.h"

#include <algorithm>
#include <cmath>

namespace iir {

BiquadCascade::BiquadCascade(int maxNumStages)
{
    m_maxNumStages = maxNumStages > 0 ? maxNumStages : 12;
    // Every slot, also those beyond the capacity, starts at 0.
    const size_t slots = static_cast<size_t>(getNumSlots());
    for (std::vector<double>* v : {&m_a1, &m_a2, &m_b0, &m_b1, &m_b2, &m_s1, &m_s2, &m_curA1,
                                   &m_curA2, &m_curB0, &m_curB1, &m_curB2})
        v->assign(slots, 0.0);
    initBiquadCoeffs();
    reset();
    m_numStages = m_maxNumStages;
}

void BiquadCascade::initBiquadCoeffs()
{
    for (size_t s = 0; s < static_cast<size_t>(m_maxNumStages); ++s) {
        m_b0[s] = 1.0;
        m_b1[s] = m_b2[s] = m_a1[s] = m_a2[s] = 0.0;
        m_curB0[s] = m_curB1[s] = m_curB2[s] = m_curA1[s] = m_curA2[s] = 0.0;
    }
    m_jump = true;
}

// The designed coefficients are kept. processSampleFixed ignores the jump flag and would multiply
// with the zeroed current set, giving silence, so an owner that uses it has to call takeDesigned
// or setCurrent first.
void BiquadCascade::reset()
{
    for (size_t s = 0; s < static_cast<size_t>(m_maxNumStages); ++s) {
        m_s1[s] = m_s2[s] = 0.0;
        m_curB0[s] = m_curB1[s] = m_curB2[s] = m_curA1[s] = m_curA2[s] = 0.0;
    }
    m_jump = true;
}

void BiquadCascade::takeDesigned()
{
    for (size_t s = 0; s < static_cast<size_t>(m_numStages); ++s) {
        m_curA1[s] = m_a1[s];
        m_curA2[s] = m_a2[s];
        m_curB0[s] = m_b0[s];
        m_curB1[s] = m_b1[s];
        m_curB2[s] = m_b2[s];
    }
    m_jump = false;
}

void BiquadCascade::setOrder(int order)
{
    // An odd order needs one more section: order 5 gives 3 stages, order 8 gives 4. Order 0 gives
    // 0 stages, which pass the signal unchanged.
    const int n = (order % 2 != 0) ? (order + 1) / 2 : order / 2;
    if (n >= 0 && n <= m_maxNumStages)
        m_numStages = n;
}

void BiquadCascade::copySettingsFrom(const BiquadCascade* other)
{
    if (other == this || other == nullptr)
        return;
    if (other->m_numStages >= 0 && other->m_numStages <= m_maxNumStages)
        m_numStages = other->m_numStages;
    const int n = std::min(m_numStages, other->getNumSlots());
    std::copy_n(other->m_a1.begin(), n, m_a1.begin());
    std::copy_n(other->m_a2.begin(), n, m_a2.begin());
    std::copy_n(other->m_b0.begin(), n, m_b0.begin());
    std::copy_n(other->m_b1.begin(), n, m_b1.begin());
    std::copy_n(other->m_b2.begin(), n, m_b2.begin());
}

void BiquadCascade::turnIntoAllpass()
{
    for (size_t s = 0; s < static_cast<size_t>(m_numStages); ++s) {
        const double a1 = m_a1[s];
        const double a2 = m_a2[s];
        double b0, b1, b2;
        // An all-pass numerator is the denominator reversed. With a2 = 0 only 1 and a1 change
        // places, since reversing all three would add a sample of delay. For a1 = -0.5 this gives
        // b0 = -0.5 and b1 = 1, so num = den = 0.25 and k = 1.
        if (a2 == 0.0) {
            b0 = a1;
            b1 = 1.0;
            b2 = 0.0;
        } else {
            b0 = a2;
            b1 = a1;
            b2 = 1.0;
        }
        // Unity gain at 0 Hz: k = |1 + a1 + a2| / |b0 + b1 + b2|, from the expanded squares.
        const double num = a1 * a1 + a2 * a2 + 2.0 * (a1 + a1 * a2) + 2.0 * a2 + 1.0;
        const double den = b0 * b0 + b1 * b1 + b2 * b2 + 2.0 * (b0 + b2) * b1 + 2.0 * b0 * b2;
        const double k = std::sqrt(num / den);
        m_b0[s] = b0 * k;
        m_b1[s] = b1 * k;
        m_b2[s] = b2 * k;
    }
}

void BiquadCascade::getMagnitudeResponse(const double* frequencies, double sampleRate,
                                         double* magnitudes, int numBins, bool inDecibels,
                                         bool accumulate) const
{
    FilterAnalyzer::getBiquadCascadeMagnitudeResponse(m_b0.data(), m_b1.data(), m_b2.data(),
                                                      m_a1.data(), m_a2.data(), m_numStages,
                                                      frequencies, sampleRate, magnitudes,
                                                      numBins, inDecibels, accumulate);
}

} // namespace iir
