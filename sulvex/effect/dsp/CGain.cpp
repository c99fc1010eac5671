#include "sulvex/effect/dsp/CGain.h"

#include <cmath>

#include <xmmintrin.h>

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
    long i = 0;
    if (settled) {
        // Four frames at a time: min/max of SSE take the sample only when it is strictly
        // beyond, as the loop below does, so the extremes are the same in any order.
        const __m128 g = _mm_set1_ps(m_target);
        __m128 lo[2] = {_mm_set1_ps(minL), _mm_set1_ps(minR)};
        __m128 hi[2] = {_mm_set1_ps(maxL), _mm_set1_ps(maxR)};
        for (; i + 4 <= frames; i += 4) {
            float* io[2] = {left + i, right + i};
            for (int c = 0; c < 2; ++c) {
                const __m128 v = _mm_mul_ps(_mm_loadu_ps(io[c]), g);
                _mm_storeu_ps(io[c], v);
                lo[c] = _mm_min_ps(v, lo[c]);
                hi[c] = _mm_max_ps(v, hi[c]);
            }
        }
        alignas(16) float v[4][4];
        _mm_store_ps(v[0], lo[0]);
        _mm_store_ps(v[1], lo[1]);
        _mm_store_ps(v[2], hi[0]);
        _mm_store_ps(v[3], hi[1]);
        for (int k = 0; k < 4; ++k) {
            if (v[0][k] < minL) minL = v[0][k];
            if (v[1][k] < minR) minR = v[1][k];
            if (v[2][k] > maxL) maxL = v[2][k];
            if (v[3][k] > maxR) maxR = v[3][k];
        }
    }
    for (; i < frames; ++i) {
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
