/*
 * Shapes and filters a stereo block in place: Distortion runs the samples through a waveshaper and
 * first-order filter stages and blends the result with the dry input, while EQ runs one band as a
 * shelf or hands it to Peaking. Coefficients are worked out once per call, and filter memory is
 * kept between calls for each channel. What that memory means depends on the type in use, so EQ
 * clears a band when its form changes.
 */
#include "sarn/engine/DistortionEq.h"

#include <cmath>

namespace {

// Zeroes values within 1e-9 of zero, so that the recursive filters do not decay into slow denormal
// numbers during silence. NaN fails both comparisons and is returned as it is.
float flushTiny(float x)
{
    return (x > -1e-9f && x < 1e-9f) ? 0.0f : x;
}

} // namespace

void DistortionEq::Reset()
{
    // A negative dry level marks that there is no earlier block to ramp from; Distortion tests it
    // with >= 0 and otherwise starts directly at the target levels.
    m_fDistDryNow = -1.0f;
    for (auto& ch : m_fDistState)
        for (float& s : ch)
            s = 0.0f;
    for (auto& band : m_fEqState)
        for (auto& ch : band)
            for (float& s : ch)
                s = 0.0f;
    m_nEqForm[0] = m_nEqForm[1] = kClearedForm;
}

void DistortionEq::Distortion(int n, float** buf)
{
    if (n <= 0)
        return;
    // Read once, so a block keeps a single type even if the setting changes meanwhile. The parity
    // test below relies on the enum order: high-pass types have odd numbers, low-pass types even
    // ones.
    const int type = m_nDistType.load(std::memory_order_relaxed);
    const float c = m_fDistColour;

    // Tone filter: odd types high-pass 1 Hz..2 kHz, even types low-pass 100 Hz..20 kHz (off at the
    // top of the knob).
    if (type & 1) {
        m_rate.calcHp1(Module::calcExpScale(c, 1.0f, 2000.0f), &m_fDistA1, &m_fDistB0);
        m_fDistB1 = -m_fDistB0;
    } else if (c > 0.999f) {
        m_fDistB0 = 1.0f;
        m_fDistA1 = 0.0f;
        m_fDistB1 = 0.0f;
    } else {
        m_rate.calcLp1(Module::calcExpScale(c, 100.0f, 20000.0f), &m_fDistA1, &m_fDistB0);
        m_fDistB1 = m_fDistB0;
    }
    const float a1 = m_fDistA1, b0 = m_fDistB0, b1 = m_fDistB1;

    const float d = m_fDistDrive;
    float G = 1.0f, K = 1.0f, a1d = 0.0f, b0d = 0.0f;
    switch (type) {
    case kLpClip:
        G = 0.25f * Module::calcExpScale(d, 1.0f, 64.0f);
        // A 5 Hz high-pass removes the DC offset that clipping the positive half alone produces.
        m_rate.calcHp1(5.0f, &a1d, &b0d);
        break;
    case kLpOnly:
    case kHpOnly:
        G = Module::calcExpScale(d, 0.25f, 4.0f);
        break;
    case kLpCrunch:
    case kHpCrunch:
        G = Module::calcExpScale(d, 1.0f, 64.0f);
        // Small signals are amplified by G * K, from 1 to 16, while the ceiling K falls as the
        // drive rises: at d = 0.5, G is 8 and K is 4 / 8 = 0.5.
        K = Module::calcExpScale(d, 1.0f, 16.0f) / G;
        break;
    case kLpToxic:
    case kHpToxic:
        G = Module::calcExpScale(d, 1.0f, 64.0f);
        break;
    case kLpValve:
    case kHpValve:
        G = 0.5f * Module::calcExpScale(d, 1.0f, 64.0f);
        break;
    default:
        return; // no such type: the block passes unchanged
    }

    const float dryTarget = 1.0f - m_fDistAmt;
    const float wetTarget = m_fDistAmt;
    const bool ramp = m_fDistDryNow >= 0.0f;
    const float dry0 = ramp ? m_fDistDryNow : dryTarget;
    const float wet0 = ramp ? m_fDistWetNow : wetTarget;
    // With 100 samples and the amount going from 0 to 1, wet rises by 0.01 per sample and dry
    // falls by as much, which avoids a click. The division needs the n > 0 check above.
    const float dryStep = (dryTarget - dry0) / n;
    const float wetStep = (wetTarget - wet0) / n;

    for (int ch = 0; ch < 2; ++ch) {
        float* x = buf[ch];
        float* s = m_fDistState[ch];
        float& x1 = s[0];
        float& y1 = s[1];
        float& x2 = s[2];
        float& y2 = s[3];
        float dry = dry0, wet = wet0;
        auto stage1 = [&](float u) {
            const float y = b0 * u + b1 * x1 - a1 * y1;
            x1 = u;
            y1 = y;
            return y;
        };
        auto stage2 = [&](float u) {
            const float y = b0 * u + b1 * x2 - a1 * y2;
            x2 = u;
            y2 = y;
            return y;
        };
        for (int k = 0; k < n; ++k) {
            const float in = x[k];
            float out = 0.0f;
            switch (type) {
            case kLpCrunch:
            case kHpCrunch:
                out = stage1(std::tanh(G * in) * K);
                break;
            case kLpToxic:
            case kHpToxic: {
                const double xd = in;
                // Odd-symmetric curve: 0 gives 0, 1 gives 1 and -1 gives -1, and G sets how
                // steeply it leaves zero.
                const double v = xd >= 0.0 ? 1.0 - (1.0 - xd) * std::pow(10.0, -G * xd)
                                           : -(1.0 - (xd + 1.0) * std::pow(10.0, G * xd));
                out = stage2(stage1(static_cast<float>(0.25 * v)));
                break;
            }
            case kLpValve:
            case kHpValve: {
                // The bias of 0.25 makes the curve asymmetric. The constant subtracted below is
                // the curve's value at u = 0.25, so silence gives 0. Near u = 0 the quotient would
                // become 0 / 0, so its limit 1/8 minus that constant is used.
                const float u = G * in + 0.25f;
                float sh = std::fabs(u) >= 0.0001f
                               ? static_cast<float>(u / (1.0 - std::exp(-8.0 * u)) - 0.28912941068741643)
                               : -0.1641294f;
                sh /= G;
                y1 = flushTiny(stage1(sh));
                out = stage2(y1);
                break;
            }
            case kLpOnly:
            case kHpOnly:
                y1 = flushTiny(stage1(G * in));
                out = stage2(y1);
                break;
            case kLpClip: {
                // Only the positive side is bent: up to 1/3 it is linear, 0.5 becomes (3 - 0.25) /
                // 6 = 0.458, and from 2/3 on it holds at 0.5. The pieces meet at both joins.
                float sh = G * stage1(in);
                if (sh > 1.0f / 3.0f) {
                    if (sh < 2.0f / 3.0f) {
                        const float t = 2.0f - 3.0f * sh;
                        sh = (3.0f - t * t) / 6.0f;
                    } else {
                        sh = 0.5f;
                    }
                }
                sh /= G;
                // Here the second pair of state slots belongs to the 5 Hz high-pass, not to
                // stage2.
                y2 = b0d * (sh - x2) - a1d * y2;
                x2 = sh;
                out = y2;
                break;
            }
            default:
                break;
            }
            x[k] = dry * in + wet * out;
            dry += dryStep;
            wet += wetStep;
        }
        for (float& v : m_fDistState[ch])
            v = flushTiny(v);
    }
    m_fDistDryNow = dryTarget;
    m_fDistWetNow = wetTarget;
}

void DistortionEq::EQ(int band, int n, float** buf)
{
    if (band < 0 || band > 1)
        return;
    const uint8_t type = m_nEqType[band];
    float b0 = 1.0f, a1 = 0.0f, b1 = 0.0f;
    switch (type) {
    case kHiShelf:
        m_rate.calcHiShelf1(m_fEqFreq[band], m_fEqGain[band], &a1, &b0, &b1);
        break;
    case kLoShelf:
        m_rate.calcLoShelf1(m_fEqFreq[band], m_fEqGain[band], &a1, &b0, &b1);
        break;
    case kPeaking:
        break;
    default:
        return;
    }
    // A band whose type changes between the peaking and the shelf form starts the new form from
    // a cleared state: the other form's values are no history of this recursion.
    const uint8_t form = type == kPeaking ? kBiquadForm : kShelfForm;
    // Low and high shelf share a form, so switching between them keeps the state.
    if (m_nEqForm[band] != form) {
        for (auto& ch : m_fEqState[band])
            for (float& v : ch)
                v = 0.0f;
        m_nEqForm[band] = form;
    }
    if (type == kPeaking) {
        Peaking(band, n, buf);
        return;
    }
    for (int ch = 0; ch < 2; ++ch) {
        float* x = buf[ch];
        float* s = m_fEqState[band][ch];
        float& x1 = s[0];
        float& y1 = s[1];
        for (int k = 0; k < n; ++k) {
            const float in = x[k];
            const float y = b0 * in + b1 * x1 - a1 * y1;
            x1 = in;
            y1 = y;
            x[k] = y;
        }
        for (float& v : m_fEqState[band][ch])
            v = flushTiny(v);
    }
}

void DistortionEq::Peaking(int band, int n, float** buf)
{
    // The peaking band's response is the bilinear transform (2 fs, no prewarping) of
    // (s^2 + gain (w/q) s + w^2) / (s^2 + (w/q) s + w^2), w = 2 pi fc, the response the peaking
    // coefficients of Module give. It is run as a trapezoidal state-variable filter: input plus
    // (gain - 1) times its normalised band-pass. Its two states are the integrators' and stay
    // the filter's own through any change of frequency, Q or gain (a direct form's past outputs
    // do not: a jump of the frequency to the band's low end made them grow for seconds).
    const double w = 2.0 * 3.14159265358979323846 * static_cast<double>(m_fEqFreq[band]);
    const double K = 2.0 * m_rate.m_dSamplingFrequency;
    const double g = w / K;
    const double kq = 1.0 / static_cast<double>(m_fEqQ[band]);
    const double d = 1.0 / (1.0 + g * (g + kq));
    // A zero Q or a frequency at or below zero leaves the block and the state untouched instead of
    // filling the integrators with NaN or infinity.
    if (!std::isfinite(g) || !std::isfinite(kq) || !std::isfinite(d) || !(g > 0.0))
        return;
    const float c1 = static_cast<float>(d);
    const float c2 = static_cast<float>(g * d);
    const float c3 = static_cast<float>(g * g * d);
    // At the centre frequency v1 is in / kq, so the output is in + (gain - 1) * in = gain * in.
    // With gain 1 the mix is 0 and the input passes unchanged.
    const float mix = static_cast<float>((static_cast<double>(m_fEqGain[band]) - 1.0) * kq);
    for (int ch = 0; ch < 2; ++ch) {
        float* x = buf[ch];
        float& ic1 = m_fEqState[band][ch][0];
        float& ic2 = m_fEqState[band][ch][1];
        for (int k = 0; k < n; ++k) {
            const float in = x[k];
            const float v3 = in - ic2;
            const float v1 = c1 * ic1 + c2 * v3;
            const float v2 = ic2 + c2 * ic1 + c3 * v3;
            ic1 = 2.0f * v1 - ic1;
            ic2 = 2.0f * v2 - ic2;
            x[k] = in + mix * v1;
        }
        for (float& v : m_fEqState[band][ch])
            v = flushTiny(v);
    }
}
