/*
 * Checks the analogue prototypes, lowpass and low shelf, that the three approximation methods
 * produce. The designer stores one pole and one zero per conjugate pair, followed by a real pole
 * for odd orders; poles and zeros read these lists, and prototypeMagnitude restores the missing
 * conjugates to evaluate the response on the imaginary axis. Expected values come from closed
 * forms with the cutoff at radian frequency 1. Reading the lists also completes a pending design,
 * so the tests of the dirty flag depend on when they read.
 */
#include "sulvex/effect/dsp/PrototypeDesigner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

using iir::Complex;
using iir::PrototypeDesigner;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kInf = std::numeric_limits<double>::infinity();

// The 13 slots hold the largest design, as the order limit test confirms. Cutting the list to
// getNumEntries() removes the unused tail, so callers can loop over size().
std::vector<Complex> poles(PrototypeDesigner& d)
{
    std::vector<Complex> p(13), z(13);
    d.getPolesAndZeros(p.data(), z.data());
    p.resize(static_cast<size_t>(d.getNumEntries()));
    return p;
}

// Entry i belongs to entry i of poles(), so both lists must be indexed together.
std::vector<Complex> zeros(PrototypeDesigner& d)
{
    std::vector<Complex> p(13), z(13);
    d.getPolesAndZeros(p.data(), z.data());
    z.resize(static_cast<size_t>(d.getNumEntries()));
    return z;
}

// |H(j omega)| of the prototype with both members of each conjugate pair.
double prototypeMagnitude(PrototypeDesigner& d, double omega)
{
    std::vector<Complex> p(13), z(13);
    d.getPolesAndZeros(p.data(), z.data());
    const std::complex<double> s(0.0, omega);
    std::complex<double> h = 1.0;
    const int L = d.getOrder() / 2;
    // A zero at infinity contributes a factor of 1. No gain is applied, so the level at DC need
    // not be 1 and callers divide by a reference level where it matters.
    auto factor = [&](const Complex& zero, const Complex& pole) {
        const std::complex<double> zz(zero.re, zero.im), pp(pole.re, pole.im);
        const std::complex<double> num = zero.isInfinite() ? 1.0 : (s - zz);
        return num / (s - pp);
    };
    // Order 5 gives L = 2: entries 0 and 1 count twice, as themselves and as their conjugates, and
    // entry 2 is the real pole, which must count once.
    for (int i = 0; i < L; ++i)
        h *= factor(z[i], p[i]) * factor(z[i].getConjugate(), p[i].getConjugate());
    if (d.getOrder() % 2 != 0)
        h *= factor(z[L], p[L]);
    return std::abs(h);
}

} // namespace

TEST(PrototypeDesigner, FreshDesignerHoldsTheSecondOrderButterworthLowpass)
{
    PrototypeDesigner d;
    EXPECT_FALSE(d.isDirty());
    ASSERT_EQ(d.getNumEntries(), 1);
    const Complex p = poles(d)[0];
    EXPECT_NEAR(p.re, -std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(p.im, std::sqrt(0.5), 1e-15);
    const Complex z = zeros(d)[0];
    // An infinite zero is stored with an infinite real part and an imaginary part of exactly 0.
    EXPECT_EQ(z.re, kInf);
    EXPECT_EQ(z.im, 0.0);
    EXPECT_NEAR(d.getPassbandRipple(), 20.0 * std::log10(std::sqrt(2.0)), 1e-12);
}

TEST(PrototypeDesigner, ButterworthPolesLieOnTheUnitCircleAtTheTextbookAngles)
{
    for (int N = 1; N <= 12; ++N) {
        PrototypeDesigner d;
        d.setOrder(N);
        const std::vector<Complex> p = poles(d);
        ASSERT_EQ(static_cast<int>(p.size()), N / 2 + N % 2);
        // s_k = exp(j pi (2k + N + 1) / (2N)), k = 0..N-1: left half-plane, upper ones first.
        for (int k = 0; k < N / 2; ++k) {
            // For N = 3 and k = 0 the angle is 120 degrees, giving -0.5 + 0.866j. The remaining
            // real pole falls at 180 degrees, which is -1.
            const std::complex<double> expected =
                std::polar(1.0, kPi * (2 * k + N + 1) / (2.0 * N));
            EXPECT_NEAR(p[k].re, expected.real(), 1e-15) << "N " << N << " k " << k;
            EXPECT_NEAR(p[k].im, expected.imag(), 1e-15) << "N " << N << " k " << k;
            EXPECT_TRUE(zeros(d)[k].isInfinite());
        }
        if (N % 2 != 0) {
            EXPECT_NEAR(p[N / 2].re, -1.0, 1e-15);
            EXPECT_EQ(p[N / 2].im, 0.0);
        }
        // The whole prototype is 3.01 dB down at radian frequency 1.
        EXPECT_NEAR(prototypeMagnitude(d, 1.0), std::sqrt(0.5), 1e-12) << "N " << N;
    }
}

TEST(PrototypeDesigner, KnownPolesOfEachMethod)
{
    // The sign of the imaginary part is part of the expectation: the Butterworth and Chebychev
    // entries hold the upper member of a pair, the inverse Chebychev entries the lower one.
    const struct {
        int method;
        int order;
        int entry;
        Complex pole;
        Complex zero;  // re = inf for infinite zeros
    } cases[] = {
        {1, 3, 0, {-0.5, 0.8660254}, {kInf, 0}},
        {1, 3, 1, {-1.0, 0.0}, {kInf, 0}},
        {1, 4, 0, {-0.3826834, 0.9238795}, {kInf, 0}},
        {1, 4, 1, {-0.9238795, 0.3826834}, {kInf, 0}},
        {2, 2, 0, {-0.3217, 0.7772}, {kInf, 0}},
        {2, 3, 0, {-0.1493, 0.9038}, {kInf, 0}},
        {2, 3, 1, {-0.2986, 0.0}, {kInf, 0}},
        {3, 2, 0, {-0.7071, -0.7083}, {0.0, -31.64}},
        {3, 3, 0, {-0.4974, -0.8707}, {0.0, -7.32}},
        {3, 3, 1, {-1.013, 0.0}, {kInf, 0}},
    };
    for (const auto& c : cases) {
        PrototypeDesigner d;
        d.setApproximationMethod(c.method);
        d.setOrder(c.order);
        const Complex p = poles(d)[static_cast<size_t>(c.entry)];
        const Complex z = zeros(d)[static_cast<size_t>(c.entry)];
        // Scales with the size of the zero, since the table values are rounded: 31.64 allows an
        // error of about 0.063, while small zeros keep 0.002.
        const double tol = 2e-3 * std::max(1.0, std::fabs(c.zero.im));
        EXPECT_NEAR(p.re, c.pole.re, 1e-3) << "method " << c.method << " order " << c.order;
        EXPECT_NEAR(p.im, c.pole.im, 1e-3) << "method " << c.method << " order " << c.order;
        if (std::isinf(c.zero.re)) {
            EXPECT_TRUE(z.isInfinite()) << "method " << c.method << " order " << c.order;
        } else {
            EXPECT_NEAR(z.re, c.zero.re, tol);
            EXPECT_NEAR(z.im, c.zero.im, tol);
        }
    }
}

TEST(PrototypeDesigner, ChebychevRippleAndInverseChebychevStopband)
{
    for (int N = 1; N <= 8; ++N) {
        // Chebychev: |H|^2 = K / (1 + eps^2 T_N^2(w)) with eps = 1 for 3.01 dB ripple.
        PrototypeDesigner cheb;
        cheb.setApproximationMethod(2);
        cheb.setOrder(N);
        // Recovers the constant K from the level at DC. For even N, T_N(0) is 1 or -1, so DC sits
        // at the bottom of the ripple and is K / sqrt(2); for odd N, T_N(0) is 0 and DC is K
        // itself.
        const double k = prototypeMagnitude(cheb, 0.0) * std::sqrt(1.0 + (N % 2 ? 0.0 : 1.0));
        for (double w : {0.0, 0.3, 0.77, 1.0, 1.5, 2.0, 4.0}) {
            // The cosine form holds up to w = 1 and the hyperbolic form beyond it; acos would
            // return NaN above 1.
            const double T = w <= 1.0 ? std::cos(N * std::acos(w)) : std::cosh(N * std::acosh(w));
            EXPECT_NEAR(prototypeMagnitude(cheb, w) / k, 1.0 / std::sqrt(1.0 + T * T), 1e-9)
                << "Chebychev N " << N << " w " << w;
        }
        // Inverse Chebychev: -3.01 dB at w = 1 relative to DC, and no more than -60 dB from the
        // stopband edge on, with the ripple touching -60 dB.
        PrototypeDesigner inv;
        inv.setApproximationMethod(3);
        inv.setOrder(N);
        const double dc = prototypeMagnitude(inv, 0.0);
        EXPECT_NEAR(prototypeMagnitude(inv, 1.0) / dc, std::sqrt(0.5), 1e-6) << "N " << N;
        const double Gs = std::pow(10.0, -60.0 / 20.0);
        // Gs is 0.001, so epsS is 999.9995. The edge is where the order-N Chebyshev polynomial
        // reaches that value.
        const double epsS = std::sqrt(1.0 / (Gs * Gs) - 1.0);
        const double edge = std::cosh(std::acosh(epsS) / N);
        double highest = 0.0;
        // Covers two decades above the edge in 2001 logarithmic steps, beginning at the edge
        // itself, where the response is already at -60 dB.
        for (int i = 0; i <= 2000; ++i) {
            const double w = edge * std::pow(10.0, i * 0.001);
            highest = std::max(highest, prototypeMagnitude(inv, w) / dc);
        }
        EXPECT_NEAR(20.0 * std::log10(highest), -60.0, 0.01) << "N " << N;
    }
}

TEST(PrototypeDesigner, LowShelfWithoutReferenceLevelIsTheLowpassOfItsMethod)
{
    for (int method = 1; method <= 3; ++method) {
        for (int N : {1, 2, 5}) {
            PrototypeDesigner lp, shelf;
            lp.setApproximationMethod(method);
            lp.setOrder(N);
            shelf.setApproximationMethod(method);
            shelf.setOrder(N);
            shelf.setPrototypeMode(2);
            shelf.setGain(-12.0);
            // Minus infinity in dB is a linear reference of 0, so the shelf has no floor and
            // becomes a plain lowpass, whatever the -12 dB gain says.
            shelf.setReferenceGain(-kInf);
            const std::vector<Complex> a = poles(lp), b = poles(shelf);
            const std::vector<Complex> za = zeros(lp), zb = zeros(shelf);
            for (size_t i = 0; i < a.size(); ++i) {
                EXPECT_EQ(a[i].re, b[i].re);
                EXPECT_EQ(a[i].im, b[i].im);
                // Exact comparison is needed for more than strictness: the zeros can be infinite,
                // and a difference of two infinities is NaN, which a tolerance check would reject.
                EXPECT_EQ(za[i].re, zb[i].re);
                EXPECT_EQ(za[i].im, zb[i].im);
            }
        }
    }
}

TEST(PrototypeDesigner, LowShelfGainsAtZeroAndInfinity)
{
    // Relative to its level at infinity the shelf reaches G/G0 at s = 0; Butterworth is exact,
    // the Chebychev types reach it within their 5 % ripple band.
    const double gainDb = 9.0;
    for (int method = 1; method <= 3; ++method) {
        for (int N : {1, 2, 3, 4}) {
            PrototypeDesigner d;
            d.setApproximationMethod(method);
            d.setOrder(N);
            d.setPrototypeMode(2);
            d.setGain(gainDb);
            // The finite poles and zeros pair up, so the magnitude tends to 1 at very high
            // frequency; 1e7 stands for infinity below.
            const double atZero = 20.0 * std::log10(prototypeMagnitude(d, 0.0));
            // An even-order inverse Chebychev shelf ends on its ripple's far side, the stopband
            // fraction of the gain above the reference level.
            const double reference = 20.0 * std::log10(prototypeMagnitude(d, 1e7)) -
                                     (method == 3 && N % 2 == 0 ? 0.05 * gainDb : 0.0);
            // For the 9 dB gain the Chebychev tolerance is 0.45 dB, the same amount by which the
            // reference of an even-order inverse Chebychev shelf is shifted.
            const double tol = method == 1 ? 1e-9 : 0.05 * gainDb + 1e-9;
            EXPECT_NEAR(atZero - reference, gainDb, tol) << "method " << method << " N " << N;
            // Radian frequency 1 sits at half the shelf gain in dB.
            const double atOne = 20.0 * std::log10(prototypeMagnitude(d, 1.0));
            EXPECT_NEAR(atOne - reference, gainDb / 2, 1e-6) << "method " << method << " N " << N;
        }
    }
}

TEST(PrototypeDesigner, IgnoredSettingsLeaveTheDesignClean)
{
    PrototypeDesigner d;
    d.setOrder(4);
    // Reading the poles runs the pending design and clears the dirty flag; without this call the
    // checks below would fail from the order change alone.
    poles(d);
    ASSERT_FALSE(d.isDirty());
    // 4 is the order already set, while 0 and -3 are refused; none may trigger a new design.
    for (int order : {4, 0, -3}) {
        d.setOrder(order);
        EXPECT_FALSE(d.isDirty()) << order;
        EXPECT_EQ(d.getOrder(), 4);
    }
    // NaN fails every ordinary comparison, so the setters have to reject it deliberately.
    d.setGain(std::nan(""));
    d.setReferenceGain(std::nan(""));
    d.setPrototypeMode(3);
    EXPECT_FALSE(d.isDirty());
    d.setPrototypeMode(1);  // accepted values always mark dirty
    EXPECT_TRUE(d.isDirty());

    // An unknown method keeps the previous design.
    const std::vector<Complex> before = poles(d);
    // The setter accepts method 4, but no design can be made from it, so the flag stays set after
    // the read and the old values remain in the arrays.
    d.setApproximationMethod(4);
    d.setOrder(6);
    const std::vector<Complex> after = poles(d);
    EXPECT_TRUE(d.isDirty());
    // The entry count follows the new order 6, giving 3, although the stored design is still the
    // one of order 4. The loop therefore runs over the two entries of before.
    ASSERT_EQ(after.size(), 3u);
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].re, before[i].re);
        EXPECT_EQ(after[i].im, before[i].im);
    }
}

TEST(PrototypeDesigner, OrderIsLimitedToTheArrays)
{
    PrototypeDesigner d;
    d.setOrder(1000);
    EXPECT_EQ(d.getOrder(), PrototypeDesigner::kMaxOrder);
    EXPECT_EQ(d.getNumEntries(), 13);
    // One designer goes through all six combinations, so each design must fully replace the one
    // before it.
    for (int method = 1; method <= 3; ++method) {
        d.setApproximationMethod(method);
        for (int mode = 1; mode <= 2; ++mode) {
            d.setPrototypeMode(mode);
            d.setGain(6.0);
            for (const Complex& p : poles(d)) {
                EXPECT_TRUE(std::isfinite(p.re) && std::isfinite(p.im));
                // Poles must lie strictly in the left half-plane for the prototype to be stable,
                // even at the highest order.
                EXPECT_LT(p.re, 0.0);
            }
        }
    }
}
