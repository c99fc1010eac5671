/*
 * Measures the distance to the next beat from a musical position, or to the next beat fraction
 * from a sample position. Both functions take the unit's length from beatLength, whose 0 marks
 * unusable input, and cut the distance to whole samples.
 */
#include "sulvex/framework/BeatHelpers.h"

#include <climits>
#include <cmath>
#include <cstdint>

namespace Arbel {
namespace Helpers {

namespace {
// Samples per beat, or 0 when no usable beat length results. Beats longer than an int can count
// are refused as well, so every conversion below stays in range.
double beatLength(double tempo, double sampleRate, double factor) {
    if (!std::isfinite(tempo) || tempo <= 0.0 || !std::isfinite(sampleRate)) return 0.0;
    // At 120 beats per minute and 44100 Hz a beat is 0.5 s, or 22050 samples; a factor of 0.5
    // gives 11025.
    const double length = 1.0 / tempo * 60.0 * sampleRate * factor;
    if (!std::isfinite(length) || std::trunc(length) < 1.0 || length > double(INT_MAX)) return 0.0;
    return length;
}
}  // namespace

int getSamplesToNextBeat(double tempo, double ppqPos, double sampleRate) {
    const double length = beatLength(tempo, sampleRate, 1.0);
    if (length == 0.0 || !std::isfinite(ppqPos)) return -1;
    double s;
    // Position 1.25 leaves 0.75 of a beat. Below zero the fraction of the negated position is
    // already the distance: -0.25 lies 0.25 before beat 0.
    if (ppqPos >= 0.0)
        s = std::trunc((1.0 - (ppqPos - std::floor(ppqPos))) * length);
    else
        s = std::trunc((-ppqPos - std::floor(-ppqPos)) * length);
    const int64_t samples = static_cast<int64_t>(s);
    const int64_t beat = static_cast<int64_t>(std::trunc(length));
    // Exactly on a beat the distance comes out as one whole beat; the remainder turns it into 0.
    const int64_t r = samples % beat;
    return static_cast<int>(r < 0 ? -r : r);
}

int getSamplesToNexBeat(double samplePos, double tempo, double sampleRate, eBeatResolution resolution) {
    double factor = 1.0;
    switch (resolution) {
        case kHalfBeat: factor = 0.5; break;
        case kQuarterBeat: factor = 0.25; break;
        case kEighthBeat: factor = 0.125; break;
        default: break;
    }
    const double length = beatLength(tempo, sampleRate, factor);
    if (length == 0.0 || !std::isfinite(samplePos)) return 0;
    const double x = samplePos / length;
    const double s = std::trunc((1.0 - (x - std::floor(x))) * length);
    // On a boundary s is the whole unit, cut to an integer. It equals length only when length has
    // no fraction: 11025 gives 0, while 11025.5 returns 11025.
    if (s == length) return 0;
    return static_cast<int>(s);
}

}  // namespace Helpers
}  // namespace Arbel
