/*
 * Works in polar form for the root and the exponential, and builds the cosine from two
 * exponentials.
 */
#include "sulvex/effect/dsp/Complex.h"

namespace iir {

Complex sqrtC(const Complex& z)
{
    const double r = std::sqrt(z.getRadius());
    // Halving an angle in -pi..pi keeps the root in the right half-plane: -4 gives about 2i.
    const double phi = z.getAngle() * 0.5;
    return {r * std::cos(phi), r * std::sin(phi)};
}

Complex expC(const Complex& z)
{
    const double m = std::exp(z.re);
    return {m * std::cos(z.im), m * std::sin(z.im)};
}

Complex cosC(const Complex& z)
{
    const Complex jz = Complex(0.0, 1.0) * z;
    const Complex minusJz = Complex(0.0, -1.0) * z;
    return (expC(jz) + expC(minusJz)) * 0.5;
}

} // namespace iir
