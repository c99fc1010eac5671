// Pairs z-plane poles and zeros into biquads and normalises biquad gains.
// A biquad is b0, b1, b2, a1, a2 with H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
#pragma once

#include "sulvex/effect/dsp/Complex.h"

namespace iir {

class FilterCoefficientConverter {
public:
    // Poles and zeros stand in conjugate pairs (2k, 2k+1); an odd order ends with one real
    // pole and zero, which become a first-order stage. Writes ceil(order / 2) stages.
    static void polesAndZerosToBiquadCascade(const Complex* poles, const Complex* zeros, int order,
                                             double* b0, double* b1, double* b2, double* a1,
                                             double* a2);

    // |H| of one biquad at omega (radians per sample, pi = Nyquist).
    static double getBiquadMagnitudeAt(double b0, double b1, double b2, double a1, double a2,
                                       double omega);

    // Scales b0, b1, b2 of each stage so that its magnitude at omega equals gain.
    static void normalizeBiquadStages(double* b0, double* b1, double* b2, const double* a1,
                                      const double* a2, double omega, int numStages, double gain);
};

} // namespace iir
