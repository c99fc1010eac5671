/*
 * Renders the chorus frame by frame: input plus feedback goes into the delay lines, the taps are
 * read and high-passed, and the result is both stored as the next frame's feedback and mixed to
 * the outputs. Every eighth frame ControlTick turns the control buffers into the gains, centre and
 * depth that the frames after it use. Setup must come first, as it sizes the lines and creates the
 * LFOs that StartLfos and SetRate index. Write position, tick countdown and feedback persist
 * between calls, so a block may be rendered in pieces.
 */
#include "pravex/fx/dsp/CChorusCore.h"

#include "pravex/fx/dsp/EqualPower.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {
// NaN fails both comparisons and becomes 0.
float Clamp(float x, float hi) { return x > hi ? hi : (x >= 0.f ? x : 0.f); }
}  // namespace

void CChorusCore::Setup(float sampleRate)
{
    m_sampleRate = sampleRate;
    // 204 entries per millisecond of rate cover 102 ms at double rate. At 44100 Hz len is about
    // 8997, so size becomes 16384, bits 14 and m_shift 9; the power of two lets m_mask wrap
    // positions.
    const float len = 204.f * sampleRate * 0.001f + 0.5f;
    int size = 256;
    int bits = 8;
    while (static_cast<float>(size) < len) {
        size *= 2;
        ++bits;
    }
    m_size = size;
    m_mask = size - 1;
    m_invSize = 1.f / static_cast<float>(size);
    m_shift = 23 - bits;
    m_lineL.assign(static_cast<size_t>(size), 0.f);
    m_lineR.assign(static_cast<size_t>(size), 0.f);
    m_write = 0;

    m_halfband.Setup();
    m_hpL.Init(sampleRate);
    m_hpR.Init(sampleRate);
    m_hpL.SetCutoff(10.f);
    m_hpR.SetCutoff(10.f);
    m_lfo.assign(4, CChorusLFO(sampleRate));

    // Zero makes the first rendered frame run a control tick, so the gains are set before they are
    // used.
    m_countdown = 0;
    // No rate applied yet: the first one always sets the increments, 0 included.
    m_rate = std::numeric_limits<float>::quiet_NaN();
    m_depthFactor = 1.f;
    m_fbL = m_fbR = 0.f;
    m_perUnit = 2.f * sampleRate / 100.f;
}

void CChorusCore::Clear()
{
    std::fill(m_lineL.begin(), m_lineL.end(), 0.f);
    std::fill(m_lineR.begin(), m_lineR.end(), 0.f);
    m_fbL = m_fbR = 0.f;
    m_hpL.Reset();
    m_hpR.Reset();
    m_halfband.Setup();
}

void CChorusCore::StartLfos(float r)
{
    const float p = 360.f * r;
    const float offsets[4] = {0.f, 90.f, 135.f, 45.f};
    for (int i = 0; i < 4; ++i) {
        float a = p + offsets[i];
        // One subtraction is enough: r below 1 keeps the sum under 495. For r = 0.8, LFO 2 gets
        // 288 + 135 = 423, which wraps to 63.
        if (a >= 360.f) a -= 360.f;
        m_lfo[static_cast<size_t>(i)].SetPhaseDegrees(a);
    }
}

void CChorusCore::SetRate(float freq)
{
    if (freq != m_rate) {
        m_rate = freq;
        const float hz = 440.f * powf(2.f, 10.f * freq - 5.f);
        m_lfo[0].SetRate(hz);
        // Copying the increment keeps the LFOs that tick together at a fixed phase distance.
        for (size_t i = 1; i < 4; ++i) m_lfo[i].SetIncrement(m_lfo[0].GetIncrement());
    }
    // Faster rates sweep less: F = 0.1 gives 0.7, and above 1/3 the factor is negative, which
    // ControlTick turns into no sweep.
    m_depthFactor = 1.f - 3.f * freq;
}

template <bool Dual>
void CChorusCore::ControlTick(const Controls& c, int at)
{
    if (c.freqModulated) SetRate(c.freq[at]);
    // Single mode leaves LFOs 2 and 3 standing at their phase.
    const int lfos = Dual ? 4 : 2;
    for (int i = 0; i < lfos; ++i) m_lfo[static_cast<size_t>(i)].Tick();
    const float d = ClampUnit(c.dryWet[at]);
    m_wet = Dual ? 1.5f * EqualPower(d) : EqualPower(d);
    m_dry = EqualPower(1.f - d);
    m_feedback = Clamp(c.feedback[at], Dual ? 0.99999f : 0.98f);
    const float st = ClampUnit(c.stereo[at]);
    // More feedback lowers the wet level: at full feedback the factor is 0.216 in single mode and
    // about 0.5 in dual. Width 0 sends equal wet to both sides, width 1 leaves no cross part.
    const float g = (1.f - (Dual ? 0.5f : 0.8f) * m_feedback) * m_wet * 0.5f;
    m_direct = (1.f + st) * g;
    m_cross = (1.f - st) * g;
    const float amp = c.amp[at];
    const float m = amp * amp * amp * amp * m_depthFactor;
    const float delay = c.delay[at];
    // For delays above 0.05 the cap keeps the sweep from reaching the write position. With delay 1
    // and m = 2 depth is 0.95, so the nearest point of the sweep is 0.05 units, or 44.1 entries at
    // 44100 Hz.
    const float depth = m < 0.f ? 0.f : std::min(delay - 0.05f, m);
    m_centre = delay * m_perUnit;
    m_depth = depth * m_perUnit;
}

void CChorusCore::WriteInput(float uL, float uR)
{
    float e0, e1;
    // m_write stays even and the size is even, so w + 1 is inside the line.
    const size_t w = static_cast<size_t>(m_write);
    m_halfband.Process(0, uL, e0, e1);
    m_lineL[w] = e0;
    m_lineL[w + 1] = e1;
    m_halfband.Process(1, uR, e0, e1);
    m_lineR[w] = e0;
    m_lineR[w + 1] = e1;
}

// d must lie from 0 to below N, or the mantissa no longer holds d/N. For d = 100.25 the result is
// three quarters of the entry 100 back and one quarter of the one 101 back.
float CChorusCore::Tap(const float* line, float d) const
{
    // The mantissa of 1 + d/N holds d/N in 23 bits; its top log2 N bits are the integer part of d.
    const float unit = 1.f + d * m_invSize;
    uint32_t bits;
    std::memcpy(&bits, &unit, sizeof bits);
    const int j = static_cast<int>((bits & 0x7FFFFFu) >> m_shift);
    const float q = d - static_cast<float>(j);
    const float a = line[(m_write - j) & m_mask];
    const float b = line[(m_write - j - 1) & m_mask];
    return a + q * (b - a);
}

template <bool Dual>
void CChorusCore::Render(const float* inL, const float* inR, float* outL, float* outR, const Controls& c, int start, int n)
{
    // The first WriteInput comes before any tick of this call, so the feedback gain is refreshed
    // here.
    m_feedback = Clamp(c.feedback[start], Dual ? 0.99999f : 0.98f);
    int tickAt = start;
    for (int f = start; f < start + n; ++f) {
        const float xL = inL[f];
        const float xR = inR[f];
        // The tiny constant keeps a decaying loop out of the slow denormal range.
        WriteInput(xL + 1e-18f + m_fbL * m_feedback, xR + 1e-18f + m_fbR * m_feedback);

        // Ticks keep their spacing across calls, while control reads count from start. With the
        // countdown at 3 and 12 frames, ticks fall on frames 3 and 11 but read offsets 0 and 8,
        // never ahead of the current frame.
        if (m_countdown == 0) {
            m_countdown = 7;
            ControlTick<Dual>(c, tickAt);
            tickAt += 8;
        } else {
            --m_countdown;
        }

        float yL, yR;
        if (Dual) {
            const float o0 = m_lfo[0].Ramp();
            const float o1 = m_lfo[1].Ramp();
            const float o2 = m_lfo[2].Ramp();
            const float o3 = m_lfo[3].Ramp();
            const float sL = Tap(m_lineL.data(), m_depth * o0 + m_centre) + Tap(m_lineL.data(), 1.5f * m_centre + m_depth * o2);
            const float sR = Tap(m_lineR.data(), m_depth * o1 + m_centre) + Tap(m_lineR.data(), 1.5f * m_centre + m_depth * o3);
            yL = 0.5f * m_hpL.Process(sL);
            yR = 0.5f * m_hpR.Process(sR);
        } else {
            const float o0 = m_lfo[0].Ramp();
            const float o1 = m_lfo[1].Ramp();
            yL = m_hpL.Process(Tap(m_lineL.data(), m_depth * o0 + m_centre));
            yR = m_hpR.Process(Tap(m_lineR.data(), m_depth * o1 + m_centre));
        }
        m_fbL = yL;
        m_fbR = yR;
        outL[f] = m_direct * yL + m_cross * yR + m_dry * xL;
        outR[f] = m_direct * yR + m_cross * yL + m_dry * xR;
        // Advancing last lets the taps of this frame see what it has just written.
        m_write = (m_write + 2) & m_mask;
    }
}

void CChorusCore::ProcessSingle(const float* inL, const float* inR, float* outL, float* outR, const Controls& c, int start, int n)
{
    Render<false>(inL, inR, outL, outR, c, start, n);
}

void CChorusCore::ProcessDual(const float* inL, const float* inR, float* outL, float* outR, const Controls& c, int start, int n)
{
    Render<true>(inL, inR, outL, outR, c, start, n);
}
