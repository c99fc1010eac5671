/*
 * Turns roots into real biquad coefficients, then sets the gain of each stage. Conversion leaves
 * every numerator with a leading 1, so its gain is arbitrary until normalizeBiquadStages measures
 * each stage at one frequency and rescales it.
 */
#include "sulvex/effect/dsp/FilterCoefficientConverter.h"

#include <cmath>

namespace iir {

void FilterCoefficientConverter::polesAndZerosToBiquadCascade(const Complex* poles,
                                                              const Complex* zeros, int order,
                                                              double* b0, double* b1, double* b2,
                                                              double* a1, double* a2)
{
    if (order <= 0)
        return;
    const int pairs = order / 2;
    for (int k = 0; k < pairs; ++k) {
        const Complex& z1 = zeros[2 * k];
        const Complex& z2 = zeros[2 * k + 1];
        const Complex& p1 = poles[2 * k];
        const Complex& p2 = poles[2 * k + 1];
        b0[k] = 1.0;
        // Expands (1 - z1 q)(1 - z2 q) with q = z^-1. For conjugates the imaginary parts cancel,
        // so taking re loses nothing: 0.5 +- 0.5i gives b1 = -1 and b2 = 0.5.
        b1[k] = -(z1 + z2).re;
        b2[k] = (z1 * z2).re;
        a1[k] = -(p1 + p2).re;
        a2[k] = (p1 * p2).re;
    }
    if (order % 2 != 0) {
        // Order 5 has two pairs, so stage 2 takes the root at index 4.
        const int k = pairs;
        b0[k] = 1.0;
        b1[k] = -zeros[order - 1].re;
        b2[k] = 0.0;
        a1[k] = -poles[order - 1].re;
        a2[k] = 0.0;
    }
}

double FilterCoefficientConverter::getBiquadMagnitudeAt(double b0, double b1, double b2,
                                                        double a1, double a2, double omega)
{
    const double c1 = std::cos(omega);
    const double c2 = std::cos(2.0 * omega);
    // |H|^2 multiplied out in cosines, which avoids complex arithmetic; at omega 0 this is (b0 +
    // b1 + b2)^2.
    const double num = b0 * b0 + b1 * b1 + b2 * b2 + 2.0 * (b0 + b2) * b1 * c1 + 2.0 * b0 * b2 * c2;
    const double den = 1.0 + a1 * a1 + a2 * a2 + 2.0 * a1 * (1.0 + a2) * c1 + 2.0 * a2 * c2;
    return std::sqrt(num / den);
}

void FilterCoefficientConverter::normalizeBiquadStages(double* b0, double* b1, double* b2,
                                                       const double* a1, const double* a2,
                                                       double omega, int numStages, double gain)
{
    for (int k = 0; k < numStages; ++k) {
        const double m = getBiquadMagnitudeAt(b0[k], b1[k], b2[k], a1[k], a2[k], omega);
        // The magnitude at omega must not be 0. Gain applies per stage: three stages with gain 2
        // give 8 overall.
        const double f = gain / m;
        b0[k] *= f;
        b1[k] *= f;
        b2[k] *= f;
    }
}

} // namespace iir
