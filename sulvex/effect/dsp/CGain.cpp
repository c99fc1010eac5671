#include "sulvex/effect/dsp/CGain.h"

#include <cmath>

namespace DSP {

namespace {
// Glide fraction per frame: a time constant of 200 frames.
constexpr double kGlide = 0.005;
// Below this remaining difference the gain counts as settled.
constexpr double kSettled = 0.0001;
} // namespace

CGain::CGain() = default;

void CGain::setGainCoeff(float gain) { m_target = gain; }

void CGain::processReplaceMinMax(float** channels, long frames)
{
    float* left = channels[0];
    float* right = channels[1];
    float minL = m_minLeft, maxL = m_maxLeft, minR = m_minRight, maxR = m_maxRight;
    const bool settled =
        std::fabs(static_cast<double>(m_target) + (-1e-19 - static_cast<double>(m_current))) <
        kSettled;
    for (long i = 0; i < frames; ++i) {
        float g;
        if (settled) {
            g = m_target;
        } else {
            m_current = static_cast<float>(
                m_current + (static_cast<double>(m_target) - m_current) * kGlide);
            g = m_current;
        }
        const float l = left[i] * g;
        const float r = right[i] * g;
        left[i] = l;
        right[i] = r;
        if (l < minL) minL = l;
        if (l > maxL) maxL = l;
        if (r < minR) minR = r;
        if (r > maxR) maxR = r;
    }
    m_minLeft = minL;
    m_maxLeft = maxL;
    m_minRight = minR;
    m_maxRight = maxR;
}

void CGain::getMax(float& left, float& right) const
{
    left = m_maxLeft;
    right = m_maxRight;
}

void CGain::getMin(float& left, float& right) const
{
    left = m_minLeft;
    right = m_minRight;
}

void CGain::resetMinMax() { m_minLeft = m_maxLeft = m_minRight = m_maxRight = 0.f; }

void CGain::reset()
{
    m_current = m_target;
    resetMinMax();
}

} // namespace DSP
