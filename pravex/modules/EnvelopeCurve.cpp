/*
 * Builds the shared falling exponential curve and converts time controls into speeds along it.
 * Constructing an envelope builds the table, which Lookup then reads without checking.
 */
#include "pravex/modules/EnvelopeCurve.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

float g_curve[EnvelopeCurve::kTableSteps + 1];
std::once_flag g_curveOnce;

void BuildCurve()
{
    const double denominator = std::exp(2.0) - 1.0;
    for (int i = 0; i <= EnvelopeCurve::kTableSteps; ++i) {
        const float x = float(i) * 2.0f * 0.0078125f;
        const float y = expf(x);
        // Filled backwards so the curve falls: i = 128 lands at position 0 as 1, and position 64
        // holds about 0.269.
        g_curve[EnvelopeCurve::kTableSteps - i] = float((double(y) - 1.0) / denominator);
    }
}

}  // namespace

EnvelopeCurve::EnvelopeCurve(float rate) : sampleRate(rate)
{
    Table();
}

const float* EnvelopeCurve::Table()
{
    std::call_once(g_curveOnce, BuildCurve);
    return g_curve;
}

float EnvelopeCurve::Lookup(float x)
{
    const int k = int(x);
    const float* t = g_curve;
    return t[k] + (t[k + 1] - t[k]) * (x - float(k));
}

float EnvelopeCurve::RateFor(float control) const
{
    float c = 0.f;
    if (control >= 0.f)  // false for NaN
        c = std::min(control, 1.f);
    // Subtracting 0.99 rather than 1 keeps the time above zero at control 0, where 48000 Hz gives
    // about 9.1 steps per frame.
    const float seconds = (powf(2.f, 10.f * c) - 0.99f) * 0.029296875f;
    return 128.f / (seconds * sampleRate);
}

// Rates, sustain and releaseStart keep their values.
void EnvelopeCurve::Reset()
{
    lastGate = 0.f;
    level = 0.f;
    attackPhase = 0.f;
    decayPhase = 0.f;
    releasePhase = 0.f;
    stage = kIdle;
}
