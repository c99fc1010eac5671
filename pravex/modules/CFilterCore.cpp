/*
 * Turns cutoff, resonance and drive into per-lane coefficients and runs both ladders on them
 * sample by sample. Setup must come first, since UpdateCoefficients reads the table it creates and
 * Close frees. UpdateCoefficients works out scalars per filter, Pack spreads them over the lanes,
 * and ProcessFrame reads the lane vectors and the mode switches. A change of filterMode or steep
 * needs an update with full set, because mode gain and drive are otherwise kept while the controls
 * stand still.
 */
#include "pravex/modules/CFilterCore.h"

#include <algorithm>
#include <cmath>

namespace {

Float4 Pack2(float filter2, float filter1) { return Float4{{filter2, filter2, filter1, filter1}}; }

float Finite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

}  // namespace

void CFilterCore::Setup(float sampleRate)
{
    const float fs = sampleRate > 0.f ? sampleRate : 44100.f;
    m_rate = 2.f * fs;
    // A tiny offset on the input keeps the stages from decaying into denormal floats in silence.
    m_E = Float4::Splat(1e-16f);
    m_table = std::make_unique<CVolt2FiltTable>(m_rate);
    // At 44100 Hz this is (log2(22050 / 440) + 5) / 10, about 1.065.
    m_nyquistVoltage = float((std::log10(double(fs) * 0.5 / 440.0) / std::log10(2.0) + 5.0) / 10.0);
    const float gN = m_table->Lookup(m_nyquistVoltage);
    m_nyquistStage = 1.f - gN;
    m_nyquistScale = ResonanceScale(gN);

    const float g = m_table->Lookup(0.5f);
    for (int i = 0; i < 2; ++i) {
        filterMode[i] = kLowpass;
        steep[i] = true;
        inputMode[i] = kOwnInput;
        m_appliedCutoff[i] = 0.5f;
        m_stage[i] = 1.f - g;
        m_scale[i] = ResonanceScale(g);
        m_modeGain[i] = 1.2f;
        m_feedback[i] = 0.5f * m_scale[i];
        m_appliedDrive[i] = 1.f;
    }
    warm = false;
    m_D = Float4::Splat(1.f);
    m_P = Float4::Splat(1.f);
    Pack();
    m_O = m_P * m_M;
    m_T1 = m_T2 = m_T3 = m_T4 = m_S1 = m_S2 = m_S3 = m_S4 = Float4{};
}

void CFilterCore::Close()
{
    m_table.reset();
}

void CFilterCore::ClearState()
{
    // Only the packed m_A is zeroed; m_stage survives, so the next Pack sets the stages moving
    // again.
    m_A = m_T1 = m_T2 = m_T3 = m_T4 = m_S1 = m_S2 = m_S3 = m_S4 = Float4{};
}

void CFilterCore::Pack()
{
    m_A = Pack2(m_stage[1], m_stage[0]);
    m_K = Pack2(m_feedback[1], m_feedback[0]);
    m_M = Pack2(m_modeGain[1], m_modeGain[0]);
}

void CFilterCore::UpdateCoefficients(float cutoff1, float resonance1, float drive1, float cutoff2,
                                     float resonance2, float drive2, bool full)
{
    // Left in, a NaN would differ from the stored voltage at every call and force a new lookup
    // each time.
    const float cutoff[2] = {Finite(cutoff1, 0.f), Finite(cutoff2, 0.f)};
    const float resonance[2] = {resonance1, resonance2};
    for (int i = 0; i < 2; ++i) {
        const float v = cutoff[i];
        if (full || v != m_appliedCutoff[i]) {
            m_appliedCutoff[i] = v;
            float a, k, vc;
            if (v > m_nyquistVoltage) {
                a = m_nyquistStage;
                k = m_nyquistScale;
                vc = m_nyquistVoltage;
            } else {
                const float g = m_table->Lookup(v);
                a = 1.f - g;
                k = ResonanceScale(g);
                vc = v;
            }
            float m = 1.f;
            switch (filterMode[i]) {
            case kLowpass:
                m = 1.2f;
                // v itself is not limited to the fs/2 voltage, so gain and feedback keep falling
                // above 1 even when a and k hold their fs/2 values.
                if (v > 1.f) {
                    const float r = 1.f / v;
                    m = 1.2f * std::sqrt(r);
                    k *= r;
                }
                break;
            case kBandpass:
                // The steep curve starts close to the constant, at about 3.06 for a voltage of
                // 0.75, and reaches 11.1 at 1.
                if (!steep[i])
                    m = 1.5f;
                else
                    m = vc > 0.75f ? 3.f * ((41.1f * vc - 61.2f) * vc + 23.8f) : 3.f;
                if (v > 1.f) {
                    const float r = 1.f / v;
                    k *= r;
                    const float r2 = r * r;
                    m *= r2 * r2 * r2;
                }
                break;
            case kHighpass:
                // Both slopes give gain 1 at 0.4, and the resonance factor used below it is also 1
                // there, so a sweep makes no jump.
                if (vc > 0.4f) {
                    m = steep[i] ? vc + 0.6f : 2.f * vc + 0.2f;
                } else {
                    m = 1.f;
                    if (vc < 0.4f)
                        k *= 0.5f * vc + 0.8f;
                }
                if (v > 1.f) {
                    const float r = 1.f / v;
                    k *= r;
                    const float r2 = r * r;
                    m *= r2 * r2;
                }
                break;
            default: m = 1.f; break;
            }
            m_modeGain[i] = m;
            m_stage[i] = a;
            m_scale[i] = k;
        }
        const float res = resonance[i] > 0.f ? std::min(resonance[i], 5.f) : 0.f;  // NaN -> 0
        m_feedback[i] = m_scale[i] * res;
    }
    Pack();

    if (full || drive1 != m_appliedDrive[0] || drive2 != m_appliedDrive[1]) {
        m_appliedDrive[0] = drive1;
        m_appliedDrive[1] = drive2;
        float d[2] = {drive1, drive2};
        for (int i = 0; i < 2; ++i) {
            if (filterMode[i] == kBypass || !(d[i] >= 1.f))  // NaN and below 1 act as 1
                d[i] = 1.f;
            d[i] = std::min(d[i], 1000.f);
        }
        m_D = Pack2(d[1], d[0]);
        // Compensation is 1 at drive 1 and 0.5 at drive 6, so drive adds saturation more than
        // level.
        m_P = Pack2(5.f / (d[1] + 4.f), 5.f / (d[0] + 4.f));
    }
    m_O = m_P * m_M;
}

// The curve has slope 1 near zero, peaks at 1 for an input of 2 and falls again beyond: 4 gives
// 0.8.
Float4 CFilterCore::Sat(const Float4& y)
{
    Float4 r;
    for (int l = 0; l < 4; ++l)
        r.v[l] = y.v[l] / (0.25f * y.v[l] * y.v[l] + 1.f);
    return r;
}

void CFilterCore::ProcessFrame(float in1L, float in1R, float in2L, float in2R, float gain1,
                               float gain2, float& outL, float& outR)
{
    float f1L = in1L, f1R = in1R, f2L = in2L, f2R = in2R;
    if (inputMode[0] == kSummedInputs) {
        f1L = in1L + in2L;
        f1R = in1R + in2R;
    }
    if (inputMode[1] == kSummedInputs) {
        f2L = in2L + in1L;
        f2R = in2R + in1R;
    }
    const Float4 x = Float4{{f2R, f2L, f1R, f1L}} * m_D + m_E;
    const Float4 half = Float4::Splat(0.5f);
    Float4 u{};
    for (int iteration = 0; iteration < 2; ++iteration) {
        // Feedback takes the fourth stage as the previous iteration left it, so no implicit
        // equation has to be solved.
        u = x - m_K * m_S4;
        const Float4 s = Sat(u);
        if (!warm) {
            const Float4 s1 = m_S1 + (s - m_S1) * m_A;
            // The second stage averages the old and new first stage, so m_S1 may be overwritten
            // only afterwards.
            m_S2 = m_S2 + ((m_S1 + s1) * half - m_S2) * m_A;
            m_S1 = s1;
            m_S3 = m_S3 + (m_S2 - m_S3) * m_A;
            m_S4 = m_S4 + (m_S3 - m_T4) * m_A;
            m_T4 = Sat(m_S4);
        } else {
            m_S1 = m_S1 + (s - m_T1) * m_A;
            const Float4 t1 = Sat(m_S1);
            m_S2 = m_S2 + ((m_T1 + t1) * half - m_T2) * m_A;
            m_T1 = t1;
            m_T2 = Sat(m_S2);
            m_S3 = m_S3 + (m_T2 - m_T3) * m_A;
            m_T3 = Sat(m_S3);
            m_S4 = m_S4 + (m_T3 - m_T4) * m_A;
            m_T4 = Sat(m_S4);
        }
    }

    float out[4];
    for (int f = 0; f < 2; ++f) {
        const int lanes[2] = {f == 0 ? 2 : 0, f == 0 ? 3 : 1};
        const float gain = f == 0 ? gain1 : gain2;
        for (int l : lanes) {
            float tap;
            switch (filterMode[f]) {
            case kLowpass: tap = steep[f] ? m_S4.v[l] : m_S2.v[l]; break;
            case kBandpass:
                if (!steep[f])
                    tap = m_S1.v[l] - m_S2.v[l];
                else
                    tap = m_S2.v[l] - 2.f * m_S3.v[l] + (warm ? m_S4.v[l] : m_T4.v[l]);
                break;
            case kHighpass:
                // The steep tap is u - 3 S1 + 3 S2 - S3, the binomial weights of three one-pole
                // highpasses in series. m_P acts here and again through m_O.
                tap = steep[f] ? (3.f * (m_S2.v[l] - m_S1.v[l]) + u.v[l] - m_S3.v[l]) * m_P.v[l]
                               : (u.v[l] - m_S1.v[l]) * m_P.v[l];
                break;
            default: tap = x.v[l]; break;
            }
            // The silent input mode mutes only the output; the ladder keeps running on its own
            // input pair, so its states stay current.
            out[l] = inputMode[f] == kNoInput ? 0.f : tap * gain * m_O.v[l];
        }
    }
    outL = out[3] + out[1];
    outR = out[2] + out[0];
}
