// A reference for the effect's resonance peak (TEQFilter): one channel of one section, as written
// in the cookbook's direct form I, in single precision with the 1e-23 anti-denormal step. Flat
// coefficients (b0 1, b1 a1, b2 a2: zeros on the poles) pass the input on plus the deviation the
// memory held when they turned flat, decaying through the poles until it and the one before are
// below 1e-23.
#pragma once

#include <cmath>

#include "sulvex/effect/dsp/TEQFilter.h"

namespace sulvex_test {

struct PlainPeakSection {
    float x1 = 0.f, x2 = 0.f, y1 = 0.f, y2 = 0.f;
    float e1 = 0.f, e2 = 0.f;  // the deviation while flat
    bool wasFlat = false;

    static bool small(float a, float b) { return std::fabs(a) < 1e-23f && std::fabs(b) < 1e-23f; }

    // One sample through the section with f's coefficients.
    float run(const TEQFilter& f, float x) {
        const bool flat = f.b0 == 1.f && f.b1 == f.a1 && f.b2 == f.a2;
        if (flat && !wasFlat) {
            e1 = y1 - x1;
            e2 = y2 - x2;
            if (small(e1, e2)) e1 = e2 = 0.f;
        }
        wasFlat = flat;
        float y;
        if (flat) {
            const float e = 0.f - f.a1 * e1 - f.a2 * e2;
            e2 = e1;
            e1 = e;
            if (small(e1, e2)) e1 = e2 = 0.f;
            y = x + e;
        } else {
            y = f.b0 * x + f.b1 * x1 + f.b2 * x2 - f.a1 * y1 - f.a2 * y2;
        }
        y = static_cast<float>(static_cast<double>(y) + 1e-23);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

}  // namespace sulvex_test
