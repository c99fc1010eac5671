/*
 * Builds lookup tables and rates for the engine's modulators from its current parameters. CookLfo
 * fills one of three wave tables of 2048 points plus a guard point, RecalcLfoRate turns a 0..1
 * setting into hertz, and ComputeArpDetailed spreads 32 steps over 1024 slots. The results land in
 * engine members, so a method has to run again after a parameter it reads has changed.
 */
#include "sarn/engine/SarnEngine.h"
#include "sarn/engine/SineTable.h"

#include <algorithm>
#include <cmath>

namespace {

// Note lengths in 1/16 beat, dotted, plain and triplet from eight bars down to a 1/32 triplet.
constexpr double kLengths[27] = {768,       512, 1024.0 / 3, 384, 256, 512.0 / 3, 192, 128, 256.0 / 3,
                                 96,        64,  128.0 / 3,  48,  32,  64.0 / 3,  24,  16,  32.0 / 3,
                                 12,        8,   16.0 / 3,   6,   4,   8.0 / 3,   3,   2,   4.0 / 3};

} // namespace

void SarnEngine::CookLfo(int k)
{
    if (k < 0 || k > 2)
        return;
    float* t = m_pLfoTab[k].data();
    const float skew = std::clamp(m_fLfoSkew[k], 0.0f, 1.0f);
    switch (m_nLfoShape[k]) {
    case 0: {
        const float* src = k == 0 ? g_fSawTab : g_fSawTab2;
        const double q = m_fLfoSawExp[k];
        for (int j = 0; j < 2048; ++j)
            t[j] = static_cast<float>(2.0 * std::pow((src[j] + 1.0) * 0.5, q) - 1.0);
        break;
    }
    case 1: {
        // Skew 0..1 puts the falling edge at 8..2040; 0.5 gives 1024, half the cycle.
        const int m = static_cast<int>(skew * 2032.0f) + 8;
        std::fill(t, t + m, 1.0f);
        if (k == 0) {
            std::fill(t + m, t + 2048, -1.0f);
            break;
        }
        // The bound lets this ramp reach index 2048 at full skew, so the table needs its 2049th
        // point.
        for (int i = 0; i < 64 && m + i <= 2048; ++i)
            t[m + i] = 1.0f - i / 32.0f;
        for (int j = m + 64; j < 1984; ++j)
            t[j] = -1.0f;
        for (int i = 0; i < 64; ++i)
            t[1984 + i] = -1.0f + i / 32.0f;
        break;
    }
    case 2: {
        const double p = m_fLfoSinExp[k];
        for (int j = 0; j < 2048; ++j) {
            const double s = g_fSinTab[j];
            t[j] = static_cast<float>((s < 0.0 ? -1.0 : 1.0) * std::pow(std::fabs(s), p));
        }
        break;
    }
    default:
        std::copy(k == 2 ? g_fTriTab : g_fNoiseTab, (k == 2 ? g_fTriTab : g_fNoiseTab) + 2048, t);
        break;
    }
    // The guard point continues the cycle for readers that interpolate.
    t[2048] = t[0];
}

void SarnEngine::RecalcLfoRate(int k, float x)
{
    if (k < 0 || k > 2)
        return;
    x = std::isfinite(x) ? std::clamp(x, 0.0f, 1.0f) : 0.0f;
    // At tempo 120, x = 0 picks 768 and gives 120 / 2880 = 0.0417 Hz, one cycle in 24 seconds.
    if (m_bLfoSync[k])
        m_fLfoFreq[k] = static_cast<float>(m_dTempo / (kLengths[static_cast<int>(x * 26.001)] * 3.75));
    else
        m_fLfoFreq[k] = calcExpScale(x, 0.1f, 100.0f);
}

void SarnEngine::ComputeArpDetailed()
{
    std::fill(m_pArpNoteTab.begin(), m_pArpNoteTab.end(), 1.0f);
    std::fill(m_pArpFingerTab.begin(), m_pArpFingerTab.end(), 1.0f);
    const float swing = std::isfinite(m_fArpSwing) ? std::clamp(m_fArpSwing, 0.0f, 1.0f) : 0.5f;
    // Swing 0.5 gives 0 and the ends give -24 and 24 slots, less than one 32-slot step.
    const int w = static_cast<int>((swing - 0.5f) * 32.0f * 1.5f);
    for (int k = 0; k < 32; ++k) {
        int offset = (k % 4 == 2) ? w : 0;
        if (m_fArpStep[k] <= 0.00001f)
            offset += m_nArpGateOffset;
        const int t = std::clamp(32 * k + offset, 0, 1023);
        m_pArpNoteTab[t] = m_fArpStep[k];
        m_pArpFingerTab[t] = m_fArpFinger[k];
    }
}
