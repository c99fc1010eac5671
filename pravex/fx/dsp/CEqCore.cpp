/*
 * Turns the bass and treble controls into filter corners, boost gains and one normaliser, which
 * the per-frame code applies. The last applied controls act as a cache, and setting them to NaN
 * forces a full update. Init must come before SetParameters, because the corners depend on the
 * sample rate.
 */
#include "pravex/fx/dsp/CEqCore.h"

#include <cmath>
#include <initializer_list>
#include <limits>

namespace {

float CornerHz(float volts) { return 440.f * powf(2.f, 10.f * volts - 5.f); }

}  // namespace

void CEqCore::Init(float sampleRate)
{
    for (COnePoleLP* lp : {&m_lp1L, &m_lp1R, &m_lp2L, &m_lp2R})
        lp->Init(sampleRate);
    for (COnePoleHP* hp : {&m_hp1L, &m_hp1R, &m_hp2L, &m_hp2R})
        hp->Init(sampleRate);
    m_gainBass = m_gainTreble = 0.f;
    m_norm = 1.f;
    InvalidateApplied();
}

// NaN never compares equal, so every value counts as changed at the next update, whatever the
// pins carry.
void CEqCore::InvalidateApplied()
{
    const float none = std::numeric_limits<float>::quiet_NaN();
    m_bass = m_bassFreq = m_treble = m_trebleFreq = none;
}

void CEqCore::SetTwoSections(bool twoSections)
{
    // The second section's corners are tuned only while this flag is set, so without the
    // invalidation they could be stale after switching on.
    m_twoSections = twoSections;
    InvalidateApplied();
}

void CEqCore::SetParameters(float bass, float bassFreq, float treble, float trebleFreq)
{
    if (bassFreq != m_bassFreq) {
        m_bassFreq = bassFreq;
        const float f = CornerHz(bassFreq);
        m_lp1L.SetCutoff(f);
        m_lp1R.SetCutoff(f);
        if (m_twoSections) {
            m_lp2L.SetCutoff(f);
            m_lp2R.SetCutoff(f);
        }
    }
    if (trebleFreq != m_trebleFreq) {
        m_trebleFreq = trebleFreq;
        const float f = CornerHz(trebleFreq);
        m_hp1L.SetCutoff(f);
        m_hp1R.SetCutoff(f);
        if (m_twoSections) {
            m_hp2L.SetCutoff(f);
            m_hp2R.SetCutoff(f);
        }
    }
    bool gainChanged = false;
    if (bass != m_bass) {
        m_bass = bass;
        // The dry signal already contributes 1, so only the excess is stored: a boost of 1.5 gives
        // 5.62 - 1 = 4.62.
        m_gainBass = powf(10.f, 0.5f * bass) - 1.f;
        gainChanged = true;
    }
    if (treble != m_treble) {
        m_treble = treble;
        m_gainTreble = powf(10.f, 0.5f * treble) - 1.f;
        gainChanged = true;
    }
    if (gainChanged) {
        // Depends on both gains and the mode: a bass gain of 4.62 alone gives about 0.52 with one
        // section and 0.42 with two, where it applies once per section.
        const float k = m_twoSections ? 0.3f : 0.2f;
        m_norm = 1.f / (1.f + (m_gainBass + m_gainTreble) * k);
    }
}

void CEqCore::ClearState()
{
    for (COnePoleLP* lp : {&m_lp1L, &m_lp1R, &m_lp2L, &m_lp2R})
        lp->Reset();
    for (COnePoleHP* hp : {&m_hp1L, &m_hp1R, &m_hp2L, &m_hp2R})
        hp->Reset();
}
