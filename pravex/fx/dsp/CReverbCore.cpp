/*
 * Sizes and holds the reverb's delay memory, derives its coefficients and runs the audio loop. The
 * constructor takes prime lengths meant for 44.1 kHz, scales them to the engine rate and gives the
 * combs and allpasses raw pointers into m_memory. Room size and damping go straight to the combs,
 * while width and wet level are stored and UpdateMix turns them into the three output gains that
 * Process applies.
 */
#include "pravex/fx/dsp/CReverbCore.h"

#include "pravex/fx/dsp/EqualPower.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Smallest prime at or above n, by trial division up to the square root: 700 gives 701, 250 gives
// 251.
int NextPrime(int n)
{
    for (;; ++n) {
        bool prime = n > 1;
        for (int d = 2; d * d <= n && prime; ++d) prime = n % d != 0;
        if (prime) return n;
    }
}

}  // namespace

CReverbCore::CReverbCore(float sampleRate) : m_sampleRate(sampleRate)
{
    const float k = sampleRate / 44100.f;
    size_t mem = 0;
    // Adds the spread sp to the right channel for even i and to the left for odd i, so neither
    // side is longer throughout. Comb 0 at 44.1 kHz has p = 701 and sp = 50.07, giving 701 left
    // and 751 right. The minimum of 1 keeps the buffers non-empty at very low rates.
    auto lengths = [k](int p, float sp, int i, int& left, int& right) {
        left = std::max(1, static_cast<int>((static_cast<float>(p) + static_cast<float>(i & 1) * sp) * k));
        right = std::max(1, static_cast<int>((static_cast<float>(p) + static_cast<float>((i + 1) & 1) * sp) * k));
    };
    for (int i = 0; i < kCombs; ++i) {
        const int p = NextPrime(700 + 150 * i);
        int left, right;
        lengths(p, 50.f * static_cast<float>(p) / 700.f, i, left, right);
        // The filters keep the data() pointer, so a vector must have its final size before
        // SetBuffer and must not be resized afterwards.
        m_memory[mem].assign(static_cast<size_t>(left), 0.f);
        m_combL[i].SetBuffer(m_memory[mem++].data(), left);
        m_memory[mem].assign(static_cast<size_t>(right), 0.f);
        m_combR[i].SetBuffer(m_memory[mem++].data(), right);
    }
    for (int i = 0; i < kAllpasses; ++i) {
        const int p = NextPrime(250 + 175 * i);
        int left, right;
        lengths(p, 50.f * static_cast<float>(p) / 250.f, i, left, right);
        m_memory[mem].assign(static_cast<size_t>(left), 0.f);
        m_apL[i].SetBuffer(m_memory[mem++].data(), left);
        m_memory[mem].assign(static_cast<size_t>(right), 0.f);
        m_apR[i].SetBuffer(m_memory[mem++].data(), right);
        m_apL[i].SetFeedback(0.5f);
        m_apR[i].SetFeedback(0.5f);
    }

    UpdateMix();
    SetRoomSize(0.5f);
    SetDamp(0.5f);

    // A power of two, so that wrapping is a single mask, holding at least 0.2 s: 44.1 kHz needs
    // 8820 samples and gets 16384.
    m_preSize = 8192;
    while (static_cast<float>(m_preSize) < 0.2f * sampleRate) m_preSize *= 2;
    m_preMask = m_preSize - 1;
    m_preL.assign(static_cast<size_t>(m_preSize), 0.f);
    m_preR.assign(static_cast<size_t>(m_preSize), 0.f);
    Mute();
}

void CReverbCore::Mute()
{
    for (int i = 0; i < kCombs; ++i) {
        m_combL[i].Mute();
        m_combR[i].Mute();
    }
    for (int i = 0; i < kAllpasses; ++i) {
        m_apL[i].Mute();
        m_apR[i].Mute();
    }
    std::fill(m_preL.begin(), m_preL.end(), 0.f);
    std::fill(m_preR.begin(), m_preR.end(), 0.f);
}

void CReverbCore::SetRoomSize(float size)
{
    // Size 0.5 gives (6 - 1.5) / 5.142857 - 0.002 = 0.873. Size 1 gives 0.998, so the loop gain
    // stays below 1 over the 0..1 range.
    const float f = (6.f - 1.f / (0.16666667f + size)) / 5.142857f - 0.002f;
    for (int i = 0; i < kCombs; ++i) {
        m_combL[i].SetFeedback(f);
        m_combR[i].SetFeedback(f);
    }
}

void CReverbCore::SetDamp(float damp)
{
    const float d = damp * 0.4f;
    for (int i = 0; i < kCombs; ++i) {
        m_combL[i].SetDamp(d);
        m_combR[i].SetDamp(d);
    }
}

void CReverbCore::SetWidth(float width)
{
    m_width = width;
    UpdateMix();
}

void CReverbCore::SetDryWet(float x)
{
    m_wetLevel = ClampUnit(x);
    UpdateMix();
}

void CReverbCore::UpdateMix()
{
    m_dry = EqualPower(1.f - m_wetLevel);
    const float wet = 1.f - m_dry;
    // The two wet gains add up to wet at any width, so width only moves signal between the
    // channels.
    m_wet1 = (0.5f * m_width + 0.5f) * wet;
    m_wet2 = wet * ((1.f - m_width) * 0.5f);
}

int CReverbCore::SetPreDelay(float units)
{
    // Units of 10 ms: 50 at 44.1 kHz request 22050 samples, which is returned, while the length in
    // use stops at 16383. The comparison with 2147483520, the largest float below 2^31, keeps the
    // int conversion in range.
    const float samples = std::trunc(units * m_sampleRate * 0.01f);
    // a negative request would read ahead of the write position: treat it as none
    const int requested = !(samples > 0.f) ? 0 : (samples >= 2147483520.f ? INT_MAX : static_cast<int>(samples));
    m_preDelay = std::min(requested, m_preSize - 1);
    return requested;
}

void CReverbCore::Process(const float* inL, const float* inR, float* outL, float* outR, int frames)
{
    for (int f = 0; f < frames; ++f) {
        const float xL = inL[f];
        const float xR = inR[f];
        const size_t w = static_cast<size_t>(m_preWrite);
        // The mask also wraps a negative difference: position 3 with delay 10 in 16384 samples
        // reads index 16377.
        const size_t r = static_cast<size_t>((m_preWrite - m_preDelay) & m_preMask);
        // Written before the read below, so that a delay of 0 returns the current input.
        m_preL[w] = xL;
        m_preR[w] = xR;
        const float vL = m_preL[r] * m_gain;
        const float vR = m_preR[r] * m_gain;
        m_preWrite = (m_preWrite + 1) & m_preMask;

        float sumL = 0.f;
        float sumR = 0.f;
        for (int i = 0; i < kCombs; ++i) {
            sumR += m_combR[i].Process(vR);
            sumL += m_combL[i].Process(vL);
        }
        float yR = sumR;
        float yL = sumL;
        for (int i = 0; i < kAllpasses; ++i) {
            yR = m_apR[i].Process(yR);
            yL = m_apL[i].Process(yL);
        }
        outL[f] = m_dry * xL + m_wet1 * yL + m_wet2 * yR;
        outR[f] = m_dry * xR + m_wet1 * yR + m_wet2 * yL;
    }
}
