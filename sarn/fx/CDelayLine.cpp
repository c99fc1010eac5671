/*
 * Implements a delay whose length is set by speed instead of by a read offset. A position runs
 * from 0 to 1 once per period, and each sample is stored with its position in the write segment
 * while readDelayed() looks up the same position in the segment of the period before. When the
 * position reaches 1 the two segments swap roles, so the delay is about one period, or 1/step
 * samples. process() reads before it stores, and feeds the low-passed result back into what it
 * stores.
 */
#include "sarn/fx/CDelayLine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Zero and denormal values (all exponent bits clear) become 0.
float flush(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return (bits & 0x7F800000u) == 0 ? 0.0f : x;
}

// The step is the reciprocal of the delay in samples. For d = 0 that is 1/2, but process() limits
// the advance to 0.2, so a period still takes about 5 samples.
double stepForDelay(double d, long n)
{
    const double two = 2.0 / static_cast<double>(n);
    return 1.0 / (((1.0 - two) * d * 0.99 + two) * static_cast<double>(n));
}

} // namespace

// The later initialisers use m_nSize and m_dInitPhase, so those must stay declared before the
// members that read them. The segment pointers refer to members of this same object, so a line
// must not be copied or moved.
CDelayLine::CDelayLine(long size, double phase)
    : m_nSize(std::max(size, 5L)),
      m_pWriteSeg(&m_segA),
      m_pReadSeg(&m_segB),
      m_dStep(stepForDelay(0.5, m_nSize)),
      m_dInitPhase(std::clamp(phase, 0.0, 1.0)),
      m_dStepSmooth(1.0 / static_cast<double>(m_nSize - 1)),
      m_dWritePos(m_dInitPhase)
{
    // Two entries beyond the n + 10 the longest period needs, so rounding at the period's end
    // can never reach past the arrays.
    const size_t entries = static_cast<size_t>(m_nSize) + 12;
    for (TimedSegment* seg : {&m_segA, &m_segB}) {
        seg->value.assign(entries, 0.0f);
        seg->time.assign(entries, 0.0);
    }
}

void CDelayLine::setDelay(double d)
{
    m_dStep = stepForDelay(std::clamp(d, 0.0, 1.0), m_nSize);
}

void CDelayLine::setWet(double w)
{
    m_fWet = flush(static_cast<float>(w));
}

void CDelayLine::setFdbk(double f)
{
    m_fFdbk = flush(static_cast<float>(f));
}

void CDelayLine::setRate(double r)
{
    m_dRate = std::max(0.0, r);
}

void CDelayLine::setCutoff(float c)
{
    m_fLpCoef = std::clamp(c, 0.05f, 1.0f);
}

void CDelayLine::setDepth(double d)
{
    m_dDepth = d;
}

void CDelayLine::resetIdle()
{
    for (TimedSegment* seg : {&m_segA, &m_segB}) {
        seg->count = 0;
        seg->readIndex = 0;
    }
    m_dWritePos = 0.0;
    m_dLfoPhase = m_dInitPhase;
    m_fFdbkSmooth = m_fFdbk;
    m_dStepSmooth = m_dStep;
    m_fFadeIn = 0.0f;
    m_fLpState = 0.0f;
    m_fWetSmooth = 0.0f;
}

float CDelayLine::readDelayed(double w)
{
    TimedSegment& seg = *m_pReadSeg;
    int i = seg.readIndex;
    if (seg.count == 0 || i > seg.count)
        return 0.0f;
    // The position only rises within a period, so the search resumes where the last one stopped. i
    // may equal count, because entry count + 10 is the closing entry.
    while (i <= seg.count && w > seg.time[i + 10])
        ++i;
    seg.readIndex = i;
    if (i > seg.count)
        return 0.0f;
    const float t0 = static_cast<float>(seg.time[i + 9]);
    const float t1 = static_cast<float>(seg.time[i + 10]);
    const double r = t0 < t1 ? (w - t0) / (t1 - t0) : 0.0;
    const float v0 = seg.value[i + 9];
    return static_cast<float>(v0 + (seg.value[i + 10] - v0) * r);
}

void CDelayLine::store(TimedSegment& seg, int index, float v, double w)
{
    if (index < 0 || static_cast<size_t>(index) >= seg.value.size())
        return;
    seg.value[index] = v;
    seg.time[index] = w;
}

void CDelayLine::process(float* buf, long n)
{
    // Both values must be near zero, so a line that is switched off fades out before it idles. The
    // buffer passes unchanged, and the reset makes the next start silent and faded in, with no old
    // audio.
    if (std::fabs(m_fWetSmooth) < 1e-5f && std::fabs(m_fWet) < 1e-5f) {
        resetIdle();
        return;
    }
    const double minStep = 1.0 / static_cast<double>(m_nSize);
    const int lastEntry = static_cast<int>(m_segA.value.size()) - 1;
    for (long k = 0; k < n; ++k) {
        const double p = m_dLfoPhase;
        const double tri = p < 0.5 ? 2.0 * p : 1.0 - 2.0 * (p - 0.5);
        // Smoothstep of the triangle: at p = 0.25 tri is 0.5 and the shape 0.5, so depth 1 gives a
        // speed of 1.5 and a delay of two thirds. The speed never drops below 1, so the LFO only
        // shortens the delay.
        const double shaped = (3.0 - 2.0 * tri) * tri * tri * m_dDepth;
        m_dLfoPhase += m_dRate;
        if (m_dLfoPhase > 1.0)
            m_dLfoPhase -= 1.0;
        const double mod = std::max(1.0, 1.0 + shaped);

        const float delayed = flush(readDelayed(m_dWritePos));
        m_fLpState = flush(m_fLpState);
        m_fLpState += (delayed - m_fLpState) * m_fLpCoef;

        const float in = flush(buf[k]);
        buf[k] = in;
        const float wetNow = m_fWetSmooth;

        const double advance = std::clamp(mod * m_dStepSmooth, minStep, 0.2);
        m_dWritePos += advance;

        const float v = m_fFadeIn * in + m_fLpState * m_fFdbkSmooth;

        if (m_dWritePos >= 1.0) {
            TimedSegment& wr = *m_pWriteSeg;
            const TimedSegment& rd = *m_pReadSeg;
            // Carries over the three entries before the old segment's closing one. The closing
            // sample itself is already at index 10 of the new segment, since each one is stored
            // twice: here as the end of its period, and after the swap as the start of the next,
            // with its time reduced by 1.
            for (int j = 0; j < 3; ++j) {
                const int from = rd.count + 7 + j;
                wr.value[7 + j] = rd.value[from];
                wr.time[7 + j] = rd.time[from] - 1.0;
            }
            store(wr, wr.count + 10, v, m_dWritePos);
            wr.readIndex = 0;
            m_dWritePos -= 1.0;
            std::swap(m_pWriteSeg, m_pReadSeg);
            m_pWriteSeg->count = 0;
        }
        TimedSegment& wr = *m_pWriteSeg;
        // The closing entry must stay inside the arrays; a period never gets this long for the
        // delays setDelay allows, but a full segment stops counting rather than overrun.
        if (wr.count + 10 < lastEntry) {
            store(wr, wr.count + 10, v, m_dWritePos);
            ++wr.count;
        }

        const double diff = m_dStep - m_dStepSmooth;
        // Moves 0.1 % of the remaining distance per sample, so a new delay time is heard as a
        // pitch glide.
        if (diff > 1e-8 || diff < -1e-8)
            m_dStepSmooth += diff * 0.001;

        m_fWetSmooth = flush(m_fWetSmooth);
        m_fFadeIn = flush(m_fFadeIn);
        m_fFdbkSmooth = flush(m_fFdbkSmooth);
        m_fWetSmooth += (m_fWet - m_fWetSmooth) * 0.01f;
        m_fFadeIn += (1.0f - m_fFadeIn) * 0.01f;
        m_fFdbkSmooth += (m_fFdbk - m_fFdbkSmooth) * 0.01f;

        buf[k] = wetNow * m_fLpState + in;
    }
}
