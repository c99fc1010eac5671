/*
 * Turns settings in milliseconds into per-sample coefficients and buffer lengths for a look-ahead
 * compressor. The constructor builds the delays and buffers first, then applies its defaults
 * through setParameter, which recomputes the coefficients when attack or release is set. The
 * look-ahead and work buffers are owned here and freed by the destructor.
 */
#include "sulvex/effect/dsp/CFXCompressor.h"

#include <cmath>

#include "sulvex/effect/dsp/AlignedMemory.h"

namespace {
// 1000 * ln 2: a level following these coefficients covers half the way in the given time.
constexpr double kHalfLife = 693.1471805599452;
}  // namespace

CFXCompressor::CFXCompressor() {
    computeCoefficients();
    m_delays[0].setSampleRate(44100.f);
    m_delays[1].setSampleRate(44100.f);
    // This also brings both state values from 0 to 1, since setLookAhead ends in reset.
    setLookAhead(2.f);
    m_filters[0].CalcFilterCoeffs(5, 100.f, 10.f, 0.f, true);
    m_filters[1].CalcFilterCoeffs(5, 100.f, 10.f, 0.f, true);
    setMaxBlockSize(4096);
    setParameter(0, 1.f);
    setParameter(2, 1.f);
    setParameter(3, 100.f);
    setParameter(1, 10000.f);
}

CFXCompressor::~CFXCompressor() {
    DSP::MEMORY::freeBuffer(m_lookAhead);
    DSP::MEMORY::freeBuffer(m_work);
}

void CFXCompressor::computeCoefficients() {
    const double fs = m_sampleRate;
    // The halfway point lies m_attackMs * fs / 1000 samples away: 1 ms at 44100 Hz is 44.1 samples
    // and gives about 0.0156 per sample.
    m_attackCoef = m_attackMs == 0.f ? 1.f : static_cast<float>(1.0 - std::exp(-kHalfLife / (m_attackMs * fs)));
    m_releaseCoef = m_releaseMs == 0.f ? 1.f : static_cast<float>(std::exp(-kHalfLife / (m_releaseMs * fs)));
}

void CFXCompressor::setParameter(int index, float value) {
    switch (index) {
        case 0: m_param0 = value; break;
        // 10 is taken as 10000, the unit's largest ratio.
        case 1: m_reciprocal = value == 10.f ? 0.0001f : 1.f / value; break;
        case 2:
            m_attackMs = value;
            computeCoefficients();
            break;
        case 3:
            m_releaseMs = value;
            computeCoefficients();
            break;
        case 4: m_param4 = value; break;
        case 6:
            // The two factors add up to 1: a value of 0.3 gives 0.3 and 0.7.
            m_factors[0] = value;
            m_factors[1] = 1.f - value;
            break;
        case 7:
            m_flag = value >= 0.5f;
            // Switching on puts the second state value back to 1; switching off leaves it as it
            // is.
            if (m_flag) m_state[1] = 1.f;
            break;
        default: break;
    }
}

void CFXCompressor::setLookAhead(float milliseconds) {
    m_lookAheadMs = milliseconds;
    const float n = milliseconds * m_sampleRate * 0.001f + 1.f;
    // Casting a NaN or out-of-range float to an integer is undefined, so such lengths fall back to
    // 1. At 44100 Hz, 2 ms gives 89.2 and thus a length of 89.
    const long length = std::isfinite(n) && n >= 1.f && n < 16777216.f ? static_cast<long>(n) : 1;
    DSP::MEMORY::getEmptyBufferFloat(m_lookAhead, length + 1);
    m_lookAheadRead = 0;
    m_lookAheadWrite = 0;
    m_lookAheadLength = static_cast<int>(length);
    m_delays[0].setDelay(milliseconds);
    m_delays[1].setDelay(milliseconds);
    m_levelDetection.setBufferSize(length);
    reset();
}

void CFXCompressor::setMaxBlockSize(long n) {
    m_workIndex = 0;
    DSP::MEMORY::getEmptyBufferFloat(m_work, n);
}

void CFXCompressor::setSampleRate(float sampleRate) {
    FXModule::setSampleRate(sampleRate);
    computeCoefficients();
    m_delays[1].setSampleRate(sampleRate);
}

void CFXCompressor::reset() {
    m_delays[0].reset();
    m_delays[1].reset();
    m_state[0] = 1.f;
    m_state[1] = 1.f;
}
