/*
 * Each frame is scaled for the current type, upsampled to four vectors, shaped one vector at a
 * time, downsampled and mixed with the dry input. SetParameters computes only the values the
 * current type uses, so it has to follow SetType. The oversampler memories and the decimator's
 * hold state carry over from frame to frame.
 */
#include "pravex/fx/dsp/CDistortionCore.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

uint32_t Bits(float x)
{
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

float FromBits(uint32_t b)
{
    float x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

}  // namespace

void CDistortionCore::Setup(float sampleRate)
{
    // Ratio 4 gives two stages and four vectors, the size of m_work; the 0.25 below cancels the
    // downsampler's DC gain of 4.
    m_oversampler.Setup(4);
    m_sampleRate = sampleRate;
    m_type = 0;
    m_downScale = Float4::Splat(0.25f);
    m_guard = Float4::Splat(1e-18f);
    m_needPreset = false;
    m_makeup = Float4::Splat(0.f);
    m_holdPhase = 0.f;
    m_prev = Float4::Splat(0.f);
    m_held = Float4::Splat(0.f);
}

void CDistortionCore::SetType(int type)
{
    type = std::min(std::max(type, 0), 4);
    if (type == m_type) return;
    if (type == kBitCrush)
        m_needPreset = true;
    else
        m_oversampler.SetState(0.f);
    m_type = type;
}

void CDistortionCore::SetParameters(float amount, float dryWet)
{
    const float w = dryWet >= 0.f ? std::min(dryWet, 1.f) : 0.f;
    m_wet = Float4::Splat(w);
    m_dry = Float4::Splat(1.f - w);
    const float a = amount >= 0.f ? std::min(1.f, amount) : 0.f;

    if (m_type == kBitCrush) {
        const float p = powf(2.f, a * 10.f + 9.5f);
        // Step in mantissa units: amount 0 gives 724, amount 1 gives 741455.
        const int q = static_cast<int>(p);
        m_crushStep = q;
        m_crushHalf = q >> 1;
        // Rounds the mantissa of 1.5 as Shape will. With step 724 it becomes 4194132, a level just
        // under 1.5, and the offset makes up the difference so that silence stays at zero.
        const int m = ((m_crushHalf + 0x3FFFFF) / q) * q;
        const float level = FromBits(static_cast<uint32_t>(m) | 0x3F800000u);
        m_crushOffset = Float4::Splat(1.5f - level);
        if (m_needPreset) {
            m_oversampler.SetState(level);
            m_needPreset = false;
        }
    } else if (m_type == kDecimate) {
        // Counted in oversampled vectors: at 44.1 kHz amount 0 holds for 2 and amount 1 for 8192.
        m_holdLength = powf(2.f, a * 12.f) * (m_sampleRate / 22050.f);
    } else {
        const float a2 = a * a;
        const float a3 = a * a2;
        m_drive = Float4::Splat(1.f + 216.f * a3);
        // Offsets the rising drive: the makeup falls from 0.6 at amount 0 to about 0.16 at amount
        // 1.
        m_makeup = Float4::Splat(((1.2f - 3.1307f * a) + 3.7343f * a2 + (-1.4802f) * a3) * 0.5f);
    }
}

void CDistortionCore::Shape(Float4& s)
{
    switch (m_type) {
    case kOverdrive:
        for (float& x : s.v) {
            const float t = std::fabs(x) + 1.f;
            // Equals 1 - 1/(x*x + x + 1) for positive x, so it climbs towards 1 without reaching
            // it.
            x = (x * t) / (x * x + t);
        }
        break;
    case kFoldBack:
        // Peaks at 1 for x = 2 and then folds back: x = 4 gives 0.8.
        for (float& x : s.v) x = x / ((x * x) * 0.25f + 1.f);
        break;
    case kClip:
        for (float& x : s.v) x = std::max(std::min(1.f, x), -1.f);
        break;
    case kDecimate:
        m_holdPhase -= 1.f;
        if (m_holdPhase < 1.f) {
            // A phase of 0.25 captures a point a quarter of the way from the previous vector to
            // this one. Adding the length keeps the fraction, so non-integer lengths hold on
            // average.
            const float frac = m_holdPhase;
            m_held = m_prev + (s - m_prev) * Float4::Splat(frac);
            m_holdPhase += m_holdLength;
        }
        m_prev = s;
        s = m_held;
        break;
    default: {
        const uint32_t step = static_cast<uint32_t>(m_crushStep);
        const uint32_t half = static_cast<uint32_t>(m_crushHalf);
        for (int lane = 0; lane < 2; ++lane) {
            // Drops sign and exponent, so it relies on values in [1, 2); ProcessFrame centres the
            // signal on 1.5 at a tenth of its level for this.
            uint32_t m = Bits(s.v[lane]) & 0x7FFFFFu;
            m = ((m + half) / step) * step;
            s.v[lane] = FromBits(m | 0x3F800000u);
        }
        break;
    }
    }
}

void CDistortionCore::ProcessFrame(float& left, float& right)
{
    const Float4 in{{left, right, 0.f, 0.f}};
    Float4 x;
    if (m_type == kBitCrush)
        x = Float4::Splat(0.1f) * in + Float4::Splat(1.5f);
    else if (m_type == kDecimate)
        x = in + m_guard;
    else
        x = m_drive * in + m_guard;

    m_oversampler.Upsample(x, m_work);
    for (Float4& s : m_work) Shape(s);
    const Float4 d = m_oversampler.Downsample(m_work) * m_downScale;

    Float4 out;
    if (m_type == kBitCrush)
        out = (((d + m_crushOffset) - Float4::Splat(1.5f)) * Float4::Splat(7.f)) * m_wet + in * m_dry;
    else if (m_type == kDecimate)
        out = (d * Float4::Splat(0.7f)) * m_wet + in * m_dry;
    else
        out = (d * m_wet) * m_makeup + in * m_dry;
    left = out[0];
    right = out[1];
}
