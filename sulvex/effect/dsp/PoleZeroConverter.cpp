/*
 * Moves the poles and zeros of a normalised analogue filter to real frequencies and then to the
 * z-plane. One s-plane transformation is applied per design, and bilinearAnalogToDigital() follows
 * on its output. The functions share no changing state, but they agree on two conventions: a zero
 * at infinity is marked by an infinite value and handled apart from the arithmetic, and conjugates
 * stay next to each other. The band transformations double the number of entries and must reorder
 * them to keep that second rule.
 */
#include "sulvex/effect/dsp/PoleZeroConverter.h"

#include <cmath>
#include <limits>
#include <utility>

namespace iir {

namespace {

const Complex kZeroAtInfinity(std::numeric_limits<double>::infinity(), 0.0);

// Restores consecutive conjugate pairs after a pair of prototype entries has produced the
// four entries (a+, a-, conj a+, conj a-).
void pairUp(Complex* values, int order, int group)
{
    // The swap gives (a+, conj a+, a-, conj a-). With an odd order the last group has two entries,
    // from the real pole, and is left alone: order 3 has 6 entries, and group 1 fails the test
    // with 6 < 6.
    if (4 * group + 2 < 2 * order)
        std::swap(values[4 * group + 1], values[4 * group + 2]);
}

} // namespace

void PoleZeroConverter::sPlanePrototypeToLowpass(const Complex* protoPoles,
                                                 const Complex* protoZeros, Complex* poles,
                                                 Complex* zeros, int order, double wc)
{
    for (int k = 0; k < order; ++k) {
        poles[k] = protoPoles[k] * wc;
        zeros[k] = protoZeros[k].isInfinite() ? kZeroAtInfinity : protoZeros[k] * wc;
    }
}

void PoleZeroConverter::sPlanePrototypeToHighpass(const Complex* protoPoles,
                                                  const Complex* protoZeros, Complex* poles,
                                                  Complex* zeros, int order, double wc)
{
    for (int k = 0; k < order; ++k) {
        // Replacing s by wc / s turns low frequencies into high ones. Zeros at infinity therefore
        // move to s = 0, where they block DC.
        poles[k] = wc / protoPoles[k];
        zeros[k] = protoZeros[k].isInfinite() ? Complex(0.0, 0.0) : wc / protoZeros[k];
    }
}

void PoleZeroConverter::sPlanePrototypeToHighShelv(const Complex* protoPoles,
                                                   const Complex* protoZeros, Complex* poles,
                                                   Complex* zeros, int order, double wc)
{
    // There is no test for infinity here: the prototype zeros become poles, so they must be finite
    // and, for a stable filter, lie in the left half-plane.
    for (int k = 0; k < order; ++k) {
        poles[k] = protoZeros[k] * wc;
        zeros[k] = protoPoles[k] * wc;
    }
}

void PoleZeroConverter::sPlanePrototypeToBandpass(const Complex* protoPoles,
                                                  const Complex* protoZeros, Complex* poles,
                                                  Complex* zeros, int order, double wl, double wu)
{
    const double w0 = std::sqrt(wl * wu);
    const double halfB = (wu - wl) * 0.5;
    for (int k = 0; k < order; ++k) {
        const Complex p = protoPoles[k];
        // Each prototype root p becomes the two solutions of s * s - p * B * s + w0 * w0 = 0, with
        // B = wu - wl. For p = -1, wl = 1 and wu = 4, w0 is 2 and halfB 1.5, which gives -1.5 +-
        // j1.323, both at distance 2 from the origin.
        const Complex q = sqrtC(p * p * (halfB * halfB) - Complex(w0 * w0));
        poles[2 * k] = p * halfB + q;
        poles[2 * k + 1] = p * halfB - q;
        const Complex z = protoZeros[k];
        if (z.isInfinite()) {
            // A zero at infinity splits into one at infinity and one at DC, so the response falls
            // off on both sides of the band.
            zeros[2 * k] = kZeroAtInfinity;
            zeros[2 * k + 1] = Complex(0.0, 0.0);
        } else {
            const Complex qz = sqrtC(z * z * (halfB * halfB) - Complex(w0 * w0));
            zeros[2 * k] = z * halfB + qz;
            zeros[2 * k + 1] = z * halfB - qz;
        }
    }
    // Two infinite prototype zeros leave (inf, 0, inf, 0), which the swap turns into the equal
    // pairs (inf, inf) and (0, 0).
    for (int i = 0; 4 * i + 2 < 2 * order; ++i) {
        pairUp(poles, order, i);
        pairUp(zeros, order, i);
    }
}

void PoleZeroConverter::sPlanePrototypeToBandreject(const Complex* protoPoles,
                                                    const Complex* protoZeros, Complex* poles,
                                                    Complex* zeros, int order, double wl,
                                                    double wu)
{
    const double w0 = std::sqrt(wl * wu);
    const double halfB = (wu - wl) * 0.5;
    for (int k = 0; k < order; ++k) {
        // The same quadratic as for the bandpass, with the reciprocal of the prototype root, so
        // the prototype's passband ends up outside the band.
        const Complex bp = halfB / protoPoles[k];
        const Complex q = sqrtC(bp * bp - Complex(w0 * w0));
        poles[2 * k] = bp + q;
        poles[2 * k + 1] = bp - q;
        const Complex z = protoZeros[k];
        if (z.isInfinite()) {
            // The zeros sit on the imaginary axis at the centre frequency and cut a full notch
            // there.
            zeros[2 * k] = Complex(0.0, w0);
            zeros[2 * k + 1] = Complex(0.0, -w0);
        } else {
            const Complex bz = halfB / z;
            const Complex qz = sqrtC(bz * bz - Complex(w0 * w0));
            zeros[2 * k] = bz + qz;
            zeros[2 * k + 1] = bz - qz;
        }
    }
    // The bound also means 2 * i + 1 < order, so both prototype zeros read below exist.
    for (int i = 0; 4 * i + 2 < 2 * order; ++i) {
        pairUp(poles, order, i);
        // Zeros at (0, +-w0) from infinite prototype zeros already stand in pairs.
        const bool finitePair =
            !protoZeros[2 * i].isInfinite() && !protoZeros[2 * i + 1].isInfinite();
        if (finitePair)
            pairUp(zeros, order, i);
    }
}

void PoleZeroConverter::bilinearAnalogToDigital(Complex* poles, int numPoles, Complex* zeros,
                                                int numZeros, double sampleRate)
{
    // Half a sample period, the counterpart of the factor 2 * fs in the caller's prewarping; the
    // two must match for the edges to land where they were asked for. The left half-plane maps
    // inside the unit circle, and s = 0 maps to z = 1.
    const double T = (1.0 / sampleRate) * 0.5;
    for (int k = 0; k < numPoles; ++k) {
        const Complex sT = poles[k] * T;
        poles[k] = (Complex(1.0) + sT) / (Complex(1.0) - sT);
    }
    for (int k = 0; k < numZeros; ++k) {
        // The formula would divide infinity by infinity here, so its limit is written directly.
        if (zeros[k].isInfinite()) {
            zeros[k] = Complex(-1.0, 0.0);
        } else {
            const Complex sT = zeros[k] * T;
            zeros[k] = (Complex(1.0) + sT) / (Complex(1.0) - sT);
        }
    }
}

} // namespace iir
