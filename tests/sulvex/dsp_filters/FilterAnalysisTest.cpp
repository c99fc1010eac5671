/*
 * Tests the numerical base of the filter code: complex arithmetic, the conversion of poles and
 * zeros into biquad stages, and the evaluation of a cascade's response. The converter's output
 * arrays have the layout that the analyzer reads, one array per coefficient with one entry per
 * stage. Expected values come from closed forms or from std::complex, so they do not depend on the
 * code under test. The analyzer cases also fix how results combine with what the output array
 * already holds.
 */
#include "sulvex/effect/dsp/Complex.h"
#include "sulvex/effect/dsp/FilterAnalyzer.h"
#include "sulvex/effect/dsp/FilterCoefficientConverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

using iir::Complex;
using iir::FilterAnalyzer;
using iir::FilterCoefficientConverter;

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kInf = std::numeric_limits<double>::infinity();
} // namespace

TEST(Complex, PrincipalFunctionsAndPredicates)
{
    // The principal root has a real part of at least 0, which settles the sign: (1 - 2j)^2 = 1 - 4
    // - 4j = -3 - 4j, so -1 + 2j would be the wrong branch. For -4 the root is +2j.
    const struct {
        Complex value;
        Complex expected;
        const char* what;
    } sqrtCases[] = {
        {Complex(-4.0, 0.0), Complex(0.0, 2.0), "sqrt(-4)"},
        {Complex(0.0, 0.0), Complex(0.0, 0.0), "sqrt(0)"},
        {Complex(9.0, 0.0), Complex(3.0, 0.0), "sqrt(9)"},
        {Complex(0.0, 2.0), Complex(1.0, 1.0), "sqrt(2j)"},
        {Complex(-3.0, -4.0), Complex(1.0, -2.0), "sqrt(-3-4j)"},
    };
    for (const auto& c : sqrtCases) {
        const Complex r = iir::sqrtC(c.value);
        EXPECT_NEAR(r.re, c.expected.re, 1e-12) << c.what;
        EXPECT_NEAR(r.im, c.expected.im, 1e-12) << c.what;
    }
    const Complex e = iir::expC(Complex(0.0, kPi));
    EXPECT_NEAR(e.re, -1.0, 1e-15);
    EXPECT_NEAR(e.im, 0.0, 1e-15);
    // The real part sets the radius, e^(ln 2) = 2, and the imaginary part a quarter turn, so the
    // result is 2j.
    const Complex e2 = iir::expC(Complex(std::log(2.0), kPi / 2));
    EXPECT_NEAR(e2.re, 0.0, 1e-15);
    EXPECT_NEAR(e2.im, 2.0, 1e-15);
    // cos(a + jb) = cos a cosh b - j sin a sinh b
    const Complex c = iir::cosC(Complex(0.7, -0.3));
    EXPECT_NEAR(c.re, std::cos(0.7) * std::cosh(0.3), 1e-15);
    EXPECT_NEAR(c.im, std::sin(0.7) * std::sinh(0.3), 1e-15);

    EXPECT_EQ(Complex(0.0, 0.0).getAngle(), 0.0);
    EXPECT_DOUBLE_EQ(Complex(-1.0, 0.0).getAngle(), kPi);
    EXPECT_DOUBLE_EQ(Complex(3.0, 4.0).getRadius(), 5.0);
    EXPECT_TRUE(Complex(kInf, 0.0).isInfinite());
    EXPECT_TRUE(Complex(0.0, -kInf).isInfinite());
    // The square of 1e308 overflows, so a predicate based on the squared radius would report
    // infinity here. The parts have to be tested one by one.
    EXPECT_FALSE(Complex(1e308, 1e308).isInfinite());
    const Complex q = Complex(1.0, 2.0) / Complex(3.0, -1.0);  // (1+2j)/(3-j) = 0.1 + 0.7j
    EXPECT_NEAR(q.re, 0.1, 1e-15);
    EXPECT_NEAR(q.im, 0.7, 1e-15);
}

TEST(FilterCoefficientConverter, PairsPolesAndZerosIntoStages)
{
    const Complex p(0.5, 0.3);
    const double x = 0.25;
    const Complex poles[3] = {p, p.getConjugate(), Complex(x)};
    const Complex zeros[3] = {Complex(-1.0), Complex(-1.0), Complex(-1.0)};
    // Three roots need (3 + 1) / 2 = 2 stages: the conjugate pair fills the first one and the
    // single real pole goes to the second.
    double b0[2], b1[2], b2[2], a1[2], a2[2];
    FilterCoefficientConverter::polesAndZerosToBiquadCascade(poles, zeros, 3, b0, b1, b2, a1, a2);
    EXPECT_EQ(b0[0], 1.0);
    // Two zeros at -1 multiply out to (1 + z^-1)^2, which gives the numerator 1, 2, 1.
    EXPECT_EQ(b1[0], 2.0);
    EXPECT_EQ(b2[0], 1.0);
    // A conjugate pair gives 1 - 2 re z^-1 + |p|^2 z^-2, so here a1 = -1 and a2 = 0.25 + 0.09 =
    // 0.34.
    EXPECT_DOUBLE_EQ(a1[0], -2.0 * p.re);
    EXPECT_DOUBLE_EQ(a2[0], p.re * p.re + p.im * p.im);
    EXPECT_EQ(b0[1], 1.0);
    EXPECT_EQ(b1[1], 1.0);
    EXPECT_EQ(b2[1], 0.0);
    // The unpaired pole leaves the factor 1 - 0.25 z^-1, so both second-order coefficients of this
    // stage must be 0.
    EXPECT_EQ(a1[1], -x);
    EXPECT_EQ(a2[1], 0.0);
}

TEST(FilterCoefficientConverter, MagnitudeAndNormalisation)
{
    // Magnitude against direct evaluation of H(e^jw) for a few stages and frequencies.
    const double stages[][5] = {{1, 0, 0, 0, 0}, {0.2, 0.4, 0.2, -0.6, 0.3}, {1, -2, 1, 0.1, 0.5}};
    for (const auto& s : stages) {
        for (double w : {0.0, 0.3, 1.2, 2.5, kPi}) {
            // On the unit circle z^-1 is e^(-jw), hence the negative angle.
            const std::complex<double> z1 = std::polar(1.0, -w);
            const std::complex<double> h =
                (s[0] + s[1] * z1 + s[2] * z1 * z1) / (1.0 + s[3] * z1 + s[4] * z1 * z1);
            EXPECT_NEAR(FilterCoefficientConverter::getBiquadMagnitudeAt(s[0], s[1], s[2], s[3],
                                                                         s[4], w),
                        std::abs(h), 1e-12);
        }
    }
    double b0[2] = {0.3, 1.0}, b1[2] = {0.1, 0.5}, b2[2] = {0.3, 0.0}, a1[2] = {-0.5, 0.2},
           a2[2] = {0.25, 0.0};
    // The target of 0.5 at w = 1 applies to each stage on its own, so the two stages in series
    // would give 0.25 there.
    FilterCoefficientConverter::normalizeBiquadStages(b0, b1, b2, a1, a2, 1.0, 2, 0.5);
    for (int k = 0; k < 2; ++k)
        EXPECT_NEAR(FilterCoefficientConverter::getBiquadMagnitudeAt(b0[k], b1[k], b2[k], a1[k],
                                                                     a2[k], 1.0),
                    0.5, 1e-12);
    // The scaling may touch the numerator alone; a change to a1 or a2 would move the poles.
    EXPECT_EQ(a1[0], -0.5);
    EXPECT_EQ(a2[0], 0.25);
}

TEST(FilterAnalyzer, NeutralAndEmptyCascades)
{
    const double one[1] = {1.0}, zero[1] = {0.0};
    std::vector<double> w = {0.0, 0.5, 1.5, kPi};
    std::vector<double> mags(w.size());
    FilterAnalyzer::getBiquadCascadeMagnitudeResponse(one, zero, zero, zero, zero, 1, w.data(),
                                                      mags.data(), 4, false, false);
    for (double m : mags)
        EXPECT_NEAR(m, 1.0, 1e-15);
    // With zero stages the product is empty and equals 1, which is 0 dB. The arrays still hold one
    // entry, but the count decides.
    FilterAnalyzer::getBiquadCascadeMagnitudeResponse(one, zero, zero, zero, zero, 0, w.data(),
                                                      mags.data(), 4, true, false);
    for (double m : mags)
        EXPECT_EQ(m, 0.0);
    const Complex h = FilterAnalyzer::getBiquadCascadeTransferFunctionAt(
        one, zero, zero, zero, zero, 0, Complex(0.3, 0.2));
    EXPECT_EQ(h.re, 1.0);
    EXPECT_EQ(h.im, 0.0);
}

TEST(FilterAnalyzer, DecibelFloorAppliesAfterAccumulation)
{
    // Zeros at e^(+-j w0): 1 - 2 cos(w0) z^-1 + z^-2.
    const double w0 = 1.0;
    const double b0[1] = {1.0}, b1[1] = {-2.0 * std::cos(w0)}, b2[1] = {1.0}, a[1] = {0.0};
    double w[1] = {w0};
    double db[1] = {0.0};
    FilterAnalyzer::getBiquadCascadeMagnitudeResponse(b0, b1, b2, a, a, 1, w, db, 1, true, false);
    // At w0 the zeros cancel the signal, and a magnitude below 1e-15 lies under -300 dB, so the
    // floor takes over.
    EXPECT_EQ(db[0], -200.0);
    double lin[1] = {0.0};
    FilterAnalyzer::getBiquadCascadeMagnitudeResponse(b0, b1, b2, a, a, 1, w, lin, 1, false,
                                                      false);
    EXPECT_LT(lin[0], 1e-15);
    EXPECT_GT(lin[0], 0.0);  // the 1e-19 term keeps it off 0

    // Gain -150 dB at every frequency plus an existing -100 dB gives the floor, not -250.
    const double g = std::pow(10.0, -150.0 / 20.0);
    const double gb0[1] = {g}, z[1] = {0.0};
    double acc[2] = {-100.0, 20.0};
    double w2[2] = {0.2, 0.2};
    FilterAnalyzer::getBiquadCascadeMagnitudeResponse(gb0, z, z, z, z, 1, w2, acc, 2, true, true);
    EXPECT_EQ(acc[0], -200.0);
    EXPECT_NEAR(acc[1], -130.0, 1e-6);

    // Linear accumulation multiplies.
    const double half[1] = {0.5};
    double lacc[1] = {3.0};
    FilterAnalyzer::getBiquadCascadeMagnitudeResponse(half, z, z, z, z, 1, w2, lacc, 1, false,
                                                      true);
    EXPECT_NEAR(lacc[0], 1.5, 1e-15);

    // The Hz overload: 11025 Hz at 44100 Hz is w = pi/2.
    const double f[1] = {11025.0};
    const double qb1[1] = {0.0}, qb2[1] = {1.0};  // zeros at +-j: 1 + z^-2
    double hz[1] = {0.0};
    FilterAnalyzer::getBiquadCascadeMagnitudeResponse(b0, qb1, qb2, a, a, 1, f, 44100.0, hz, 1,
                                                      true, false);
    EXPECT_EQ(hz[0], -200.0);
}

TEST(FilterAnalyzer, FrequencyResponseAccumulationModes)
{
    const double b0[1] = {0.5}, z[1] = {0.0};
    double w[2] = {0.1, 2.0};
    // Mode 0 overwrites with 0.5, mode 1 multiplies to 2 * 0.5 = 1, and mode 2 adds to 2.5. The
    // other two values, 3 and -1, must leave the old 2 in place.
    const struct {
        int mode;
        double expectedRe;
    } cases[] = {{0, 0.5}, {1, 1.0}, {2, 2.5}, {3, 2.0}, {-1, 2.0}};
    for (const auto& c : cases) {
        Complex H[2] = {Complex(2.0, 0.0), Complex(2.0, 0.0)};
        FilterAnalyzer::getBiquadCascadeFrequencyResponse(b0, z, z, z, z, 1, w, H, 2, c.mode);
        // The cascade is a constant gain, so both frequencies must give the same real number.
        for (const Complex& h : H) {
            EXPECT_NEAR(h.re, c.expectedRe, 1e-15) << "mode " << c.mode;
            EXPECT_NEAR(h.im, 0.0, 1e-15) << "mode " << c.mode;
        }
    }
}
