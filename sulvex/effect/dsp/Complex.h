// Complex number in double precision for the filter design code, with the few complex
// functions the s-plane and z-plane mappings need.
#pragma once

#include <cmath>

namespace iir {

class Complex {
public:
    Complex() = default;
    Complex(double realPart) : re(realPart) {}
    Complex(double realPart, double imagPart) : re(realPart), im(imagPart) {}
    ~Complex() = default;

    double getRadius() const { return std::hypot(re, im); }
    // 0 for (0, 0), else atan2(im, re) in -pi..pi.
    double getAngle() const { return (re == 0.0 && im == 0.0) ? 0.0 : std::atan2(im, re); }
    bool isInfinite() const { return std::isinf(re) || std::isinf(im); }
    Complex getConjugate() const { return Complex(re, -im); }

    double re = 0.0;
    double im = 0.0;
};

inline Complex operator+(const Complex& a, const Complex& b) { return {a.re + b.re, a.im + b.im}; }
inline Complex operator-(const Complex& a, const Complex& b) { return {a.re - b.re, a.im - b.im}; }
inline Complex operator-(const Complex& a) { return {-a.re, -a.im}; }
inline Complex operator*(const Complex& a, const Complex& b)
{
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
inline Complex operator*(const Complex& a, double d) { return {a.re * d, a.im * d}; }
inline Complex operator*(double d, const Complex& a) { return {a.re * d, a.im * d}; }
// a / b as a * conj(b) / |b|^2.
inline Complex operator/(const Complex& a, const Complex& b)
{
    const double n = b.re * b.re + b.im * b.im;
    const Complex p = a * b.getConjugate();
    return {p.re / n, p.im / n};
}
inline Complex operator/(double a, const Complex& b)
{
    const double n = b.re * b.re + b.im * b.im;
    return {a * b.re / n, -a * b.im / n};
}
inline Complex operator/(const Complex& a, double d) { return {a.re / d, a.im / d}; }

// Principal square root.
Complex sqrtC(const Complex& z);
Complex expC(const Complex& z);
Complex cosC(const Complex& z);

} // namespace iir
