// A double-precision reference for the steep filter in the transposed direct form II: a plain
// filter, given the same settings and run one frame at a time, supplies each frame's
// coefficients (its design and glide); the sections themselves run here, every frame in double
// precision with the filter's 1e-19 offsets, and the output stays a double.
#pragma once

#include <cmath>
#include <vector>

#include "sulvex/effect/dsp/Buttwerworth.h"

namespace sulvex_test {

class TransposedReference {
public:
    explicit TransposedReference(int maxOrder = 8) : filter(maxOrder) {}

    double run(double in)
    {
        // A reset of the filter (its cascades wait to take their design at once) clears the
        // memory here too.
        if (filter.firstCascade().getJumpFlag())
            for (double* m : {s1_[0], s1_[1], s2_[0], s2_[1]})
                for (int s = 0; s < kStages; ++s) m[s] = 0.0;
        const float x = static_cast<float>(in);
        float ignored = 0.f;
        filter.processBuffer(&x, &ignored, 1);  // advances the design's glide by this frame
        const iir::BiquadCascade* cascades[2] = {&filter.firstCascade(), &filter.secondCascade()};
        double v = in + 1e-19;
        for (int c = 0; c < 2; ++c) {
            if (c == 1) v += 1e-19;
            const iir::BiquadCascade& k = *cascades[c];
            for (int s = 0; s < k.getNumStages() && s < kStages; ++s) {
                const double y = k.currentB0(s) * v + s1_[c][s];
                s1_[c][s] = k.currentB1(s) * v - k.currentA1(s) * y + s2_[c][s];
                s2_[c][s] = k.currentB2(s) * v - k.currentA2(s) * y;
                v = y;
            }
        }
        return v;
    }

    // The plain filter that gives the coefficients: settings and resets go to it.
    Arbel::Buttwerworth filter;

private:
    static constexpr int kStages = (Arbel::Buttwerworth::kMaxOrder + 1) / 2;
    double s1_[2][kStages] = {};
    double s2_[2][kStages] = {};
};

// Largest difference of a render from the reference's, in dB of the reference's peak (-400 when
// they are the same).
inline double peakErrorDb(const std::vector<float>& render, const std::vector<double>& reference)
{
    double e = 0.0, p = 0.0;
    for (size_t i = 0; i < render.size() && i < reference.size(); ++i) {
        e = std::fmax(e, std::fabs(static_cast<double>(render[i]) - reference[i]));
        p = std::fmax(p, std::fabs(reference[i]));
    }
    return e == 0.0 ? -400.0 : 20.0 * std::log10(e / (p + 1e-300));
}

}  // namespace sulvex_test
