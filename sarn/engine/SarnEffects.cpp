/*
 * Finishes a rendered block in place: the aux pair is added to the output, the insert effects run
 * over the sum, and a gain ramp with an optional high-pass comes last. Six slots in the current
 * program's record give the effect order, and the engine's switches decide which units run. The
 * global LFO advances only after the chain, so the delay is handed the phase from before this
 * block's advance.
 */
#include "sarn/engine/SarnEngine.h"
#include "sarn/fx/FxDelay.h"
#include "sarn/fx/FxReverb.h"
#include "sarn/fx/FxVintagePhaser.h"

#include <cmath>

namespace {

// Unit numbers of the order slots and the switch each one answers to (m_bFxOn is ordered
// phaser, delay, reverb, distortion, EQ-1, EQ-2).
enum Unit { kDistortion, kEq1, kEq2, kPhaser, kDelay, kReverb, kUnits };
constexpr int kSwitchOf[kUnits] = {3, 4, 5, 0, 1, 2};

// The editor writes the order slots on the main thread while the chain reads them here.
float relaxedLoad(const float& x)
{
    float v;
    __atomic_load(&x, &v, __ATOMIC_RELAXED);
    return v;
}

float flushTiny(float x)
{
    return (x > -1e-9f && x < 1e-9f) ? 0.0f : x;
}

} // namespace

void SarnEngine::FinishBlock(int n, float** out, float** aux)
{
    if (n <= 0)
        return;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            out[c][i] += aux[c][i];
    RunEffectChain(n, out);
    m_globLfo.phase += static_cast<uint32_t>(n) * static_cast<uint32_t>(m_globLfo.increment);
    ApplyMainVOlume(n, out);
    m_fCutoffNow = m_fCutoff;
    m_fFmNow = m_fOscFm;
    m_fPwNow = m_fPulseWidth;
}

void SarnEngine::RunEffectChain(int n, float** buf)
{
    if (n <= 0)
        return;
    const int program = m_nCurProgram;
    if (program < 0 || program >= kNumPrograms)
        return;
    const float* order = &m_pSoundBank[program].param[sarnparam::kFxOrder];
    bool seen[kUnits] = {};
    for (int k = 0; k < 6; ++k) {
        const float slot = relaxedLoad(order[k]);
        if (!(slot > -0.5f && slot < kUnits - 0.5f))
            continue; // outside 0..5, or not a number
        // The strict bounds above keep this rounding inside the seen array: 2.6 gives 3, the
        // phaser, and -0.4 gives 0.
        const int unit = static_cast<int>(std::floor(slot + 0.5f));
        if (seen[unit])
            continue;
        // Set before the switch is checked, so a unit named twice keeps its first place and runs
        // at most once.
        seen[unit] = true;
        if (!m_bFxOn[kSwitchOf[unit]])
            continue;
        const unsigned un = static_cast<unsigned>(n);
        switch (unit) {
        case kDistortion: m_distEq.Distortion(n, buf); break;
        case kEq1: m_distEq.EQ(0, n, buf); break;
        case kEq2: m_distEq.EQ(1, n, buf); break;
        case kPhaser: m_pPhaser->ProcessInsert(un, buf); break;
        case kDelay: m_pDelay->ProcessInsert(un, buf, static_cast<float>(m_dTempo), &m_globLfo); break;
        case kReverb: m_pReverb->ProcessInsert(un, buf); break;
        }
    }
}

void SarnEngine::ApplyMainVOlume(int n, float** out)
{
    if (n <= 0)
        return;
    const float target = m_fVolume;
    const float g = m_fMainGain < 0.0f ? target : m_fMainGain;
    // From 0.5 to 1.0 over 4 frames the step is 0.125 and the factors are 0.5, 0.625, 0.75 and
    // 0.875; the next block starts at 1.0. A negative stored gain starts at the target, without a
    // ramp.
    float step = (target - g) / static_cast<float>(n);
    if (step > -1e-9f && step < 1e-9f)
        step = 0.0f;
    for (int c = 0; c < 2; ++c) {
        float* x = out[c];
        if (!m_bOscSync) {
            for (int i = 0; i < n; ++i)
                x[i] *= g + static_cast<float>(i) * step;
            continue;
        }
        // With sync the oscillators carry DC: an 8 Hz high-pass follows the gain.
        float u1 = m_fDcState[c][0], y1 = m_fDcState[c][1];
        for (int i = 0; i < n; ++i) {
            const float u = x[i] * (g + static_cast<float>(i) * step);
            // A constant input makes u - u1 zero, so a steady offset drops out.
            const float y = (u - u1) * m_fDcB0 - y1 * m_fDcA1;
            u1 = u;
            y1 = y;
            x[i] = y;
        }
        // Keeps a decaying tail from leaving slow denormal numbers in the state.
        m_fDcState[c][0] = flushTiny(u1);
        m_fDcState[c][1] = flushTiny(y1);
    }
    m_fMainGain = target;
}
