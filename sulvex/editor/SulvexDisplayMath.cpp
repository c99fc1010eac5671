/*
 * Turns sample peaks, filter settings and tick times into the numbers a display draws.
 * MeterChannel smooths a peak and holds it in dB, and VuBar maps such a pair of values onto bar
 * segments. FilterCurves adds a PeakEQ to a filter's response at its plot frequencies, and curveY
 * turns the dB values into vertical positions.
 */
#include "sulvex/editor/SulvexDisplayMath.h"

#include <cmath>
#include <cstdint>

#include "sulvex/editor/CFFTRenderer.h"
#include "sulvex/effect/dsp/FilterAnalyzer.h"

namespace Sulvex {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

void MeterChannel::feed(float in, long now) {
    // A NaN let through would stay in m_level for good, since each update builds on the previous
    // level.
    if (!std::isfinite(in)) in = 0.0f;
    in = std::fabs(in);
    // With attack 1 and release 0.01 a louder peak is taken at once, while silence after 1.0 gives
    // 0.99 on the next call.
    m_level += (in - m_level) * (in > m_level ? m_attack : m_release);
    // Keeps the logarithm's argument above zero, so silence gives a finite dB value.
    m_level += 1e-19f;
    // The factor is 20 / ln 10, so a level of 0.5 reads about -6 dB.
    const float db = static_cast<float>(std::log(m_level) * 8.685889638065037);
    m_levelDb.store(db, std::memory_order_relaxed);
    float hold = m_holdDb.load(std::memory_order_relaxed);
    const uint32_t sinceHold = static_cast<uint32_t>(now) - static_cast<uint32_t>(m_holdTime);
    if (db >= hold) {
        hold = db;
        m_holdTime = now;
        m_falling = false;
    } else if (sinceHold > kHoldMs || m_falling) {
        if (!m_falling) {
            // Restarting the clock makes the first falling call drop nothing; otherwise the waited
            // second would count as fall time and cost over 33 dB at once.
            m_holdTime = now;
            m_falling = true;
        }
        // 2 dB per 60 ms of tick time since the previous call.
        const uint32_t elapsed = static_cast<uint32_t>(now) - static_cast<uint32_t>(m_holdTime);
        m_holdTime = now;
        // 30 ms since the previous call lowers the hold by 1 dB.
        hold -= 2.0f * (static_cast<float>(elapsed) * 0.016666668f);
        if (hold < kFallFloorDb) hold = kFallFloorDb;
    }
    m_holdDb.store(hold, std::memory_order_relaxed);
}

void MeterChannel::reset() {
    m_level = 0.0f;
    m_levelDb.store(-990.0f, std::memory_order_relaxed);
}

VuBar::VuBar(double height, float levelDb, float holdDb) {
    segments = static_cast<int>(height * 0.5);
    const float k = segments > 0 ? 55.0f / static_cast<float>(segments) : 0.0f;
    // Levels far below the bar (silence reads -380 dB or less) are kept off the int range's edge.
    const auto index = [&](float db) {
        // The bar's top stands for +7 dB and it spans 55 dB: a height of 110 gives 55 segments of
        // 1 dB, so 0 dB falls on index 48 and -6 dB on 42.
        const double v = segments + static_cast<double>(k) * (static_cast<double>(db) - 7.0);
        return v < -1.0 ? -1 : static_cast<int>(v);
    };
    holdIndex = index(holdDb);
    zeroIndex = static_cast<int>(segments - 7.0f * k);
    levelIndex = index(levelDb);
    over = zeroIndex < levelIndex || holdIndex > zeroIndex;
}

VuSegment VuBar::segment(int i) const {
    if (levelIndex >= i || holdIndex == i) return (over && i > zeroIndex) ? VuSegment::Over : VuSegment::Lit;
    if (i == zeroIndex) return VuSegment::ZeroMark;
    return VuSegment::Unlit;
}

PeakEQ PeakEQ::calcEQCoeff(double f, double bandwidth, double resonance) {
    double g;
    if (f < 5.0) {
        g = 0.0;
        f = 5.0;
    } else if (f < 100.0) {
        // The gain fades in from 5 Hz: at 55 Hz and resonance 1 it is 12 dB, half the full 24.
        g = 24.0 * resonance * (f - 5.0) * 0.01;
    } else if (f <= 48000.0) {
        g = 24.0 * resonance;
    } else {
        f = 48000.0;
        g = 24.0 * resonance;
    }
    // The cap is 0.8 pi, the value reached at 38400 Hz. At 48000 Hz the angle would be pi, where
    // the sine in the divisor below vanishes.
    const double w = f > 38400.0 ? 2.5132741228718345 : 2.0 * kPi * f / kSampleRate;
    const double A = std::pow(10.0, g * 0.025);
    const double alpha = std::sin(w) * std::sinh(std::log(2.0) / 2.0 * bandwidth * w / std::sin(w));
    const double a0 = 1.0 + alpha / A;
    PeakEQ p;
    p.b0 = (1.0 + alpha * A) / a0;
    p.b1 = -2.0 * std::cos(w) / a0;
    p.a1 = p.b1;
    p.b2 = (1.0 - alpha * A) / a0;
    p.a2 = (1.0 - alpha / A) / a0;
    return p;
}

double PeakEQ::magnitudeDb(double hz) const {
    double out = 0.0;
    iir::FilterAnalyzer::getBiquadCascadeMagnitudeResponse(&b0, &b1, &b2, &a1, &a2, 1, &hz, kSampleRate, &out,
                                                           1, true, false);
    return out;
}

FilterCurves::FilterCurves(int n) : m_frequencies(n > 0 ? n : 0), m_filter(8) {
    for (int i = 0; i < size(); ++i)
        m_frequencies[i] =
            FFTRENDERER::CFFTRenderer::getFreqFromPoint(static_cast<float>(i), static_cast<float>(n));
    m_filter.setSampleRate(44100.0);
    m_filter.setCrossoverFrequency(4000.0);
    m_filter.setSlope(96);
}

void FilterCurves::plotFilters(bool lowPass, double frequency, double resonance, double width, int slopeDb,
                               std::vector<double>& out, bool accumulate) {
    // Resizing keeps the values already in out so they can be added to; assigning clears them.
    if (accumulate)
        out.resize(m_frequencies.size(), 0.0);
    else
        out.assign(m_frequencies.size(), 0.0);
    if (m_frequencies.empty()) return;
    m_filter.setType(lowPass ? Arbel::Buttwerworth::kLowPass : Arbel::Buttwerworth::kHighPass);
    m_filter.setSlope(slopeDb);
    m_filter.setCrossoverFrequency(frequency);
    m_filter.getMagnitudeResponse(m_frequencies.data(), out.data(), size(), true, accumulate);
    const PeakEQ peak = PeakEQ::calcEQCoeff(frequency, width, resonance);
    // The peak is added in either case, because out already holds the filter's own response by
    // now.
    iir::FilterAnalyzer::getBiquadCascadeMagnitudeResponse(&peak.b0, &peak.b1, &peak.b2, &peak.a1, &peak.a2,
                                                           1, m_frequencies.data(), PeakEQ::kSampleRate,
                                                           out.data(), size(), true, true);
}

int slopeFromValue(double value) {
    static const int slopeTbl[4] = {12, 24, 48, 96};
    // The 0.1 absorbs values just under a whole number: 1.95 still selects 24.
    int i = static_cast<int>(std::floor(value + 0.1)) - 1;
    if (!(i >= 0)) i = 0;
    if (i > 3) i = 3;
    return slopeTbl[i];
}

float sumDb(double a, double b) {
    const float lin = static_cast<float>(std::pow(10.0, a * 0.05) * std::pow(10.0, b * 0.05));
    return 20.0f * std::log10(lin);
}

float curveY(double valueDb, double top, double height) {
    // The factor is -1/59, for the 59 dB from +20 to -39: with a height of 118, 0 dB lies 40 below
    // top.
    return static_cast<float>(top) +
           (static_cast<float>(valueDb) - 20.0f) * -0.016949153f * static_cast<float>(height);
}

bool RedrawPacer::due(long now) {
    const uint32_t elapsed = static_cast<uint32_t>(now) - static_cast<uint32_t>(m_last);
    // A refused call leaves m_last alone, so short intervals add up until one is due.
    if (elapsed <= 32) return false;
    m_last = now;
    return true;
}

}  // namespace Sulvex
