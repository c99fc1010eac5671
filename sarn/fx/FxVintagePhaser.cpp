/*
 * Turns knob values into phaser and chorus settings, then runs one of the two effects over a
 * stereo buffer in place. ProcessParam stores each value and forwards it to m_chorus, and
 * ProcessInsert picks the path by m_nMode. The phaser path carries filter states, chain output and
 * LFO phase from one block to the next.
 */
#include "sarn/fx/FxVintagePhaser.h"

#include "sarn/engine/SineTable.h"

#include <cmath>

namespace {
constexpr double kTwoPi = 2.0 * 3.14159265358979323846;

// Decaying states would sink into denormal floats, which are slow on many processors; NaN fails
// both comparisons and passes through.
float flushTiny(float x)
{
    return (x > -1e-9f && x < 1e-9f) ? 0.0f : x;
}
} // namespace

FxVintagePhaser::FxVintagePhaser()
{
    BuildSinTab();
    Reset();
}

void FxVintagePhaser::SetSamplingFrequency(double fs)
{
    Module::SetSamplingFrequency(static_cast<float>(fs));
    m_chorus.setSampleRate(fs);
}

void FxVintagePhaser::Reset()
{
    m_nLfoPhase = 0;
    for (auto& channel : m_fApState)
        for (float& s : channel)
            s = 0.0f;
    m_fChainOut[0] = m_fChainOut[1] = 0.0f;
}

void FxVintagePhaser::ProcessParam(int index, float v)
{
    switch (index) {
    case 0:
        m_fRateHz = static_cast<float>(calcExpScale(static_cast<double>(v), 0.05, 20.0));
        m_chorus.setChorusRate(m_fRateHz);
        break;
    case 1:
        m_dCenterHz = calcExpScale(v, 200.0f, 5000.0f);
        m_chorus.setChorusCutoff(v);
        break;
    case 2:
        // An all-pass chain has unity gain, so a factor of at most 0.98 keeps the feedback
        // decaying.
        m_fFeedback = 0.98f * v;
        m_chorus.setChorusFdbk(v);
        break;
    case 3:
        m_fWet = v;
        m_fDry = 1.0f - v;
        m_chorus.setChorusWet(v);
        break;
    case 4:
        m_fDepth = v;
        m_chorus.setChorusDepth(v);
        break;
    case 5:
        // Only a finite value in 0..1 is converted; anything else would be undefined as int.
        m_nMode = static_cast<int32_t>(6.1f * (v >= 0.0f ? std::fmin(v, 1.0f) : 0.0f));
        // The factor 6.1 lifts each knob step k/6 just above its integer before truncation: 0.5
        // gives 3.05, hence kFlangerPlus.
        switch (m_nMode) {
        case kFlangerPlus:
            m_chorus.setChorusTime(0.1f);
            m_chorus.setChorusInvWet(0.0f);
            break;
        case kFlangerMinus:
            m_chorus.setChorusTime(0.1f);
            m_chorus.setChorusInvWet(1.0f);
            break;
        case kChorus1:
            m_chorus.setChorusTime(0.2f);
            m_chorus.setChorusInvWet(0.0f);
            break;
        case kChorus2:
            m_chorus.setChorusTime(0.3f);
            m_chorus.setChorusInvWet(0.0f);
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
}

int FxVintagePhaser::ProcessInsert(unsigned int n, float** buf)
{
    if (m_nMode >= kFlangerPlus)
        m_chorus.process(buf[0], buf[1], static_cast<long>(n));
    else
        processPhaser(n, buf);
    return 1;
}

void FxVintagePhaser::processPhaser(unsigned int n, float** buf)
{
    const uint32_t inc = static_cast<uint32_t>(static_cast<int32_t>(m_fPhaseIncPerHz * m_fRateHz));
    const double amp = m_fDepth * m_dCenterHz * 0.75;
    const double fs = m_dSamplingFrequency;
    // Four-stage mode still runs six stages and taps the fourth, so stages 5 and 6 keep current
    // states.
    const int computed = m_nMode == k8Stage ? 8 : 6;
    const int taken = m_nMode == k4Stage ? 4 : computed;
    for (int c = 0; c < 2; ++c) {
        float* x = buf[c];
        float* s = m_fApState[c];
        uint32_t p = m_nLfoPhase;
        for (unsigned int k = 0; k < n; ++k) {
            // At depth 1 and a 1000 Hz centre amp is 750, so the sweep spans 250 to 1750 Hz and
            // stays above zero.
            const double f = g_fSinTab[p >> 21] * amp + m_dCenterHz;
            const float g = static_cast<float>(1.0 - std::exp(-kTwoPi * f / fs));
            float u = x[k] - m_fFeedback * m_fChainOut[c];
            float y = 0.0f;
            for (int stage = 1; stage <= computed; ++stage) {
                // One low-pass step; subtracting both its new and old state from the input makes a
                // first-order all-pass, so the old state must survive until u is formed.
                const float next = s[stage] + (u - s[stage]) * g;
                u = u - next - s[stage];
                s[stage] = next;
                if (stage == taken)
                    y = u;
            }
            m_fChainOut[c] = y;
            // With m_fDry at 1 - m_fWet this equals x + y * m_fWet: the direct signal keeps its
            // full level.
            x[k] = x[k] * m_fDry + (y + x[k]) * m_fWet;
            p += inc;
        }
        for (int stage = 0; stage < 12; ++stage)
            s[stage] = flushTiny(s[stage]);
        m_fChainOut[c] = flushTiny(m_fChainOut[c]);
    }
    m_nLfoPhase += inc * n;
}
