/*
 * Each frame reads both delay lines, smears and filters the taps, writes input plus feedback back,
 * then mixes the output. The setters only turn controls into the gains, tap distances and cut-offs
 * that Process reads. Both lines share one write index and a power-of-two size, so a mask does the
 * wrapping.
 */
#include "pravex/fx/dsp/CDelayCore.h"

#include "pravex/fx/dsp/EqualPower.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// true when |x| >= 2^-31 (exponent field 96 or more), NaN and infinity included
bool Audible(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return ((bits >> 23) & 0xFF) >= 96;
}

// Ten octaves per unit: 0.5 gives 440 Hz, 0.6 gives 880 Hz.
float VoltsToHz(float v) { return 440.f * powf(2.f, 10.f * v - 5.f); }

}  // namespace

CDelayCore::CDelayCore(float sampleRate) : m_sampleRate(sampleRate)
{
    const float k = sampleRate / 44100.f;
    for (int i = 0; i < 2; ++i) {
        // At 44.1 kHz the left diffusers are 197 and 374 samples long, the right ones 220 and 351,
        // so the channels smear differently.
        const int base = 197 + 154 * i;
        const int lengths[2] = {static_cast<int>(static_cast<float>((i & 1) * 23 + base) * k),
                                static_cast<int>(static_cast<float>(((i + 1) & 1) * 23 + base) * k)};
        for (int ch = 0; ch < 2; ++ch) {
            // The diffuser reads slot 0 whatever its size, so even a very low rate needs one
            // sample.
            const int n = std::max(lengths[ch], 1);
            m_diffMem[ch * 2 + i].assign(static_cast<size_t>(n), 0.f);
            m_diff[ch * 2 + i].SetBuffer(m_diffMem[ch * 2 + i].data(), n);
            m_diff[ch * 2 + i].SetFeedback(0.5f);
        }
    }

    m_dry = EqualPower(0.5f);
    m_wet = 1.f - m_dry;

    // Doubles up to a power of two holding at least one second, 65536 at 44.1 kHz; the mask works
    // only with such a size.
    m_size = 8192;
    while (static_cast<float>(m_size) < sampleRate) m_size *= 2;
    m_mask = m_size - 1;
    m_delayL = m_delayR = std::min(400, m_size - 1);
    m_lineL.assign(static_cast<size_t>(m_size), 0.f);
    m_lineR.assign(static_cast<size_t>(m_size), 0.f);

    m_lpL.Init(sampleRate);
    m_lpR.Init(sampleRate);
    m_hpL.Init(sampleRate);
    m_hpR.Init(sampleRate);
    Mute();
}

void CDelayCore::Mute()
{
    for (auto& d : m_diff) d.Mute();
    std::fill(m_lineL.begin(), m_lineL.end(), 0.f);
    std::fill(m_lineR.begin(), m_lineR.end(), 0.f);
    m_lpL.Reset();
    m_lpR.Reset();
    m_hpL.Reset();
    m_hpR.Reset();
}

int CDelayCore::ClampDelay(double samples) const
{
    // The negated test also sends NaN to the minimum.
    if (!(samples >= 10.0)) return 10;
    if (samples >= static_cast<double>(m_size - 1)) return m_size - 1;
    return static_cast<int>(samples);
}

int CDelayCore::SetDelayTimes(float secondsL, float secondsR)
{
    // clamped as floats, so huge or non-finite times cannot overflow the int conversion
    const double rL = std::trunc(secondsL * m_sampleRate);
    const double rR = std::trunc(secondsR * m_sampleRate);
    m_delayL = ClampDelay(rL);
    m_delayR = ClampDelay(rR);
    // Uses the unclamped times: 0.0001 s at 44.1 kHz returns 4, although the tap reads 10 samples
    // back.
    const double shorter = std::min(rL, rR);
    if (!(shorter > 0.0)) return 0;
    return shorter >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(shorter);
}

void CDelayCore::SetDryWet(float x)
{
    m_dry = EqualPower(1.f - ClampUnit(x));
    m_wet = 1.f - m_dry;
}

void CDelayCore::SetWidth(float x)
{
    x = ClampUnit(x);
    // The two gains sum to 1: width 0.5 gives 0.75 of the channel itself and 0.25 of the other.
    m_widthA = (1.f + x) * 0.5f;
    m_widthB = (1.f - x) * 0.5f;
}

void CDelayCore::SetSpread(float x)
{
    x = ClampUnit(x);
    m_spreadA = (1.f + x) * 0.5f;
    m_spreadB = (1.f - x) * 0.5f;
}

void CDelayCore::SetSmearing(float x)
{
    m_smearOn = x > 0.f;
    x = m_smearOn ? std::min(x, 1.f) : 0.f;
    m_smear = 0.366f * x;
    m_direct = 1.f - x;
}

void CDelayCore::SetFilters(float lowPassVolts, float highPassVolts)
{
    const float lp = VoltsToHz(lowPassVolts);
    const float hp = VoltsToHz(highPassVolts);
    m_lpL.SetCutoff(lp);
    m_lpR.SetCutoff(lp);
    m_hpL.SetCutoff(hp);
    m_hpR.SetCutoff(hp);
}

void CDelayCore::Process(const float* inL, const float* inR, float* outL, float* outR, int frames)
{
    for (int f = 0; f < frames; ++f) {
        const float xL = inL[f];
        const float xR = inR[f];
        // Reading before this frame's write makes the tap exactly as old as the set delay; the
        // mask wraps a negative difference to the end of the line.
        float sL = m_lineL[static_cast<size_t>((m_write - m_delayL) & m_mask)];
        float sR = m_lineR[static_cast<size_t>((m_write - m_delayR) & m_mask)];
        if (m_smearOn) {
            // The diffusers advance only while smear is on and keep their old contents while it is
            // off.
            sL = m_direct * sL + m_smear * m_diff[1].Process(m_diff[0].Process(sL));
            sR = m_direct * sR + m_smear * m_diff[3].Process(m_diff[2].Process(sR));
        }
        const float fL = m_hpL.Process(m_lpL.Process(sL));
        const float fR = m_hpR.Process(m_lpR.Process(sR));

        const size_t w = static_cast<size_t>(m_write);
        if (m_mode == 0) {
            m_lineL[w] = xL + m_fb * fL;
            m_lineR[w] = xR + m_fb * fR;
        } else {
            // Feedback crosses over here. Spread 1 feeds xL + 0.5 xR to the left line and no input
            // to the right; spread 0 feeds each line half of its own channel.
            m_lineL[w] = m_spreadA * xL + (m_spreadA - 0.5f) * xR + m_fb * fR;
            m_lineR[w] = m_spreadB * xR + m_fb * fL;
        }
        m_write = (m_write + 1) & m_mask;

        float mL = 0.f;
        float mR = 0.f;
        // Mutes only the wet output; the lines have already taken their feedback, so the echo
        // keeps circulating below the threshold.
        if (Audible(fL) || Audible(fR)) {
            m_quiet = 0;
            mL = m_widthA * fL + m_widthB * fR;
            mR = m_widthA * fR + m_widthB * fL;
        } else if (m_quiet < INT_MAX) {
            ++m_quiet;
        }
        outL[f] = m_wet * mL + m_dry * xL;
        outR[f] = m_wet * mR + m_dry * xR;
    }
}
