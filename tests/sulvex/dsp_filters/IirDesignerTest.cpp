/*
 * Checks the digital filter designer against references worked out independently in the test:
 * textbook Butterworth sections, analytic magnitudes on the prewarped frequency axis and Chebyshev
 * polynomials. A test builds a designer with makeDesigner or by default construction, reads its
 * cascade with design, then compares the coefficients directly or evaluates the cascade at single
 * frequencies with magnitudeAt. The sections have the form (b0 + b1/z + b2/z^2) / (1 + a1/z +
 * a2/z^2), so 1 + a1 + a2 is the denominator at DC. The later tests cover bypass, refused
 * settings, frequency clamping and the order limit. Tests share no designer, so their order does
 * not matter.
 */
#include "sulvex/effect/dsp/FilterAnalyzer.h"
#include "sulvex/effect/dsp/InfiniteImpulseResponseDesigner.h"

#include "SineMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using iir::InfiniteImpulseResponseDesigner;
using Designer = iir::InfiniteImpulseResponseDesigner;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Five parallel arrays in which index k is the same stage throughout. The first n entries are the
// filter; vectors filled by design() are longer than n, so loops must stop at n and not at size().
struct Biquads {
    std::vector<double> b0, b1, b2, a1, a2;
    int n = 0;
};

// Prefills 64 slots with -99, a value no stage here should produce, so a test can read slot n to
// see whether the designer wrote past its last stage. The largest cascade expected in this suite
// is 26 stages, which leaves room for that check.
Biquads design(Designer& d)
{
    Biquads q;
    q.n = d.getNumBiquads();
    for (auto* v : {&q.b0, &q.b1, &q.b2, &q.a1, &q.a2})
        v->assign(64, -99.0);
    d.getBiquadCascadeCoefficients(q.b0.data(), q.b1.data(), q.b2.data(), q.a1.data(),
                                   q.a2.data());
    return q;
}

// As the tests use them, modes 1 to 7 are lowpass, highpass, bandpass, band-reject, low shelf,
// high shelf and peak, with 0 for bypass; methods 1 to 3 are Butterworth, Chebychev and inverse
// Chebychev. Frequencies are in Hz.
Designer makeDesigner(int mode, int order, double frequency, double fs, int method = 1)
{
    Designer d;
    d.setSampleRate(fs);
    d.setApproximationMethod(method);
    d.setPrototypeOrder(order);
    d.setFrequency(frequency);
    d.setMode(mode);
    return d;
}

double magnitudeAt(const Biquads& q, double f, double fs)
{
    double m = 0.0;
    iir::FilterAnalyzer::getBiquadCascadeMagnitudeResponse(q.b0.data(), q.b1.data(), q.b2.data(),
                                                           q.a1.data(), q.a2.data(), q.n, &f, fs,
                                                           &m, 1, false, false);
    return m;
}

// Textbook digital Butterworth sections: K = tan(pi fc / fs), section k with
// Q_k = 1 / (2 sin((2k + 1) pi / (2N))), and a first-order section last for odd N.
Biquads textbookButterworth(bool highpass, int N, double fc, double fs)
{
    Biquads q;
    const double K = std::tan(kPi * fc / fs);
    for (int k = 0; k < N / 2; ++k) {
        // Sections run from the highest Q to the lowest: N = 4 gives 1.3066 for k = 0 and 0.5412
        // for k = 1. The coefficient test compares stage by stage, so this order has to match the
        // designer's.
        const double Q = 1.0 / (2.0 * std::sin((2 * k + 1) * kPi / (2.0 * N)));
        const double norm = 1.0 / (1.0 + K / Q + K * K);
        const double b0 = highpass ? norm : K * K * norm;
        q.b0.push_back(b0);
        // The sign places the double zero: at z = 1 for highpass, where b0 - 2 b0 + b0 cancels DC,
        // and at z = -1 for lowpass, which cancels Nyquist.
        q.b1.push_back(highpass ? -2.0 * b0 : 2.0 * b0);
        q.b2.push_back(b0);
        q.a1.push_back(2.0 * (K * K - 1.0) * norm);
        q.a2.push_back((1.0 - K / Q + K * K) * norm);
    }
    // The leftover real pole of an odd order. For lowpass the DC gain is 2K norm / (1 + (K - 1)
    // norm) = 2K / 2K = 1, so this stage does not disturb the level of the others.
    if (N % 2 != 0) {
        const double norm = 1.0 / (1.0 + K);
        q.b0.push_back(highpass ? norm : K * norm);
        q.b1.push_back(highpass ? -norm : K * norm);
        q.b2.push_back(0.0);
        q.a1.push_back((K - 1.0) * norm);
        q.a2.push_back(0.0);
    }
    q.n = static_cast<int>(q.b0.size());
    return q;
}

} // namespace

TEST(IirDesigner, DefaultLowpassAndHighpassCoefficients)
{
    Designer d;
    Biquads lp = design(d);
    ASSERT_EQ(lp.n, 1);
    EXPECT_NEAR(lp.b0[0], 0.0046040, 1e-7);
    EXPECT_NEAR(lp.b1[0], 0.0092080, 1e-7);
    EXPECT_NEAR(lp.b2[0], 0.0046040, 1e-7);
    EXPECT_NEAR(lp.a1[0], -1.79910, 1e-5);
    EXPECT_NEAR(lp.a2[0], 0.817512, 1e-6);
    EXPECT_NEAR(magnitudeAt(lp, 0.0, 44100.0), 1.0, 1e-12);
    EXPECT_EQ(lp.b0[1], -99.0);  // nothing written past the stages

    // Reuses the designer that has already produced the lowpass, so the test also shows that a
    // mode change reaches the next set of coefficients.
    d.setMode(2);
    Biquads hp = design(d);
    EXPECT_NEAR(hp.b0[0], 0.904152, 1e-6);
    EXPECT_NEAR(hp.b1[0], -1.808304, 1e-6);
    EXPECT_NEAR(hp.b2[0], 0.904152, 1e-6);
    // Lowpass and highpass at one cutoff have the same Butterworth poles, so the denominators must
    // agree bit for bit and not just closely.
    EXPECT_EQ(hp.a1[0], lp.a1[0]);
    EXPECT_EQ(hp.a2[0], lp.a2[0]);
    EXPECT_NEAR(magnitudeAt(hp, 22050.0, 44100.0), 1.0, 1e-12);
}

TEST(IirDesigner, ButterworthBiquadsMatchTheTextbookSections)
{
    const double rates[] = {44100.0, 48000.0, 96000.0};
    const double cutoffs[] = {30.0, 1000.0, 7000.0, 18000.0};
    for (bool highpass : {false, true}) {
        for (int N = 1; N <= 8; ++N) {
            for (double fs : rates) {
                for (double fc : cutoffs) {
                    Designer d = makeDesigner(highpass ? 2 : 1, N, fc, fs);
                    const Biquads got = design(d);
                    const Biquads want = textbookButterworth(highpass, N, fc, fs);
                    ASSERT_EQ(got.n, want.n);
                    for (int k = 0; k < want.n; ++k) {
                        // The gain normalisation evaluates |H(1)| in expanded form, which loses
                        // digits as the poles approach z = 1: (1 + a1 + a2)^2 is their size.
                        const double dc = 1.0 + want.a1[k] + want.a2[k];
                        // Relative tolerance that grows as the cutoff falls. At 30 Hz and 96 kHz a
                        // second-order stage has dc of about 3.9e-6, which allows roughly 7e-4 of
                        // b0; at 18 kHz the 1e-12 floor dominates.
                        const double btol = std::fabs(want.b0[k]) * (1e-12 + 1e-14 / (dc * dc));
                        const auto msg = testing::Message() << (highpass ? "HP" : "LP") << " N "
                                                            << N << " fs " << fs << " fc " << fc
                                                            << " stage " << k;
                        EXPECT_NEAR(got.b0[k], want.b0[k], 2.0 * btol) << msg;
                        EXPECT_NEAR(got.b1[k], want.b1[k], 2.0 * btol) << msg;
                        EXPECT_NEAR(got.b2[k], want.b2[k], 2.0 * btol) << msg;
                        // The denominator carries no gain factor, so the widened tolerance of the
                        // b coefficients is not needed here.
                        EXPECT_NEAR(got.a1[k], want.a1[k], 1e-12) << msg;
                        EXPECT_NEAR(got.a2[k], want.a2[k], 1e-12) << msg;
                    }
                }
            }
        }
    }
}

TEST(IirDesigner, ButterworthResponsesOfEveryMode)
{
    // Analytic magnitudes of the prewarped analogue filters: Omega = 2 fs tan(pi f / fs).
    const double fs = 48000.0;
    const double fc = 2000.0;
    const double G = 0.25;  // the designer's shelf and peak gain, 20 log10(0.25) dB
    // Band edges lie half an octave either side of fc, at 1414.2 and 2828.4 Hz. These must equal
    // the designer's default bandwidth, since the test never sets one.
    const double fl = fc / std::sqrt(2.0), fu = fc * std::sqrt(2.0);
    // The factor 2 fs cancels in every ratio below; it is kept so the values are true analogue
    // radian frequencies.
    auto warp = [&](double f) { return 2.0 * fs * std::tan(kPi * f / fs); };
    const double wc = warp(fc), wl = warp(fl), wu = warp(fu);
    // The centre comes from the warped edges, not from warping fc, so the digital centre is near
    // 2002.9 Hz and not exactly 2000 Hz.
    const double w0sq = wl * wu, B = wu - wl;
    auto expected = [&](int mode, int N, double f) {
        const double W = warp(f);
        const double x = W / wc;
        // Maps the upper edge to 1, the lower edge to -1 and the centre to 0, so both edges behave
        // like a lowpass cutoff. The sign disappears in the even power 2N.
        const double bp = (W * W - w0sq) / (W * B);  // lowpass variable of the band mappings
        auto butter = [&](double v) { return 1.0 / std::sqrt(1.0 + std::pow(v, 2 * N)); };
        // Low shelf with 0 dB reference: |H|^2 = (G^2 + G v^2N) / (1 + G v^2N).
        auto shelf = [&](double v) {
            // At v = 0 the shelf gives G = 0.25 and for large v it tends to 1. At v = 1 it gives
            // sqrt(G) = 0.5 for any N, which is half the gain in dB.
            const double e2v = G * std::pow(v, 2 * N);
            return std::sqrt((G * G + e2v) / (1.0 + e2v));
        };
        switch (mode) {
        case 1: return butter(x);
        case 2: return butter(1.0 / x);
        case 3: return butter(bp);
        case 4: return butter(1.0 / bp);
        case 5: return shelf(x);
        case 6: return G / shelf(x);  // the inverted low shelf, normalised at DC
        case 7: return shelf(bp);
        }
        return 0.0;
    };
    const double probes[] = {fc / 4, fc / 2, fl, fc, fu, fc * 2, fc * 4};
    for (int mode = 1; mode <= 7; ++mode) {
        for (int N = 1; N <= 5; ++N) {
            Designer d = makeDesigner(mode, N, fc, fs);
            const Biquads q = design(d);
            for (double f : probes) {
                const double want = expected(mode, N, f);
                // The absolute term matters near the band-reject notch, where the expected value
                // is close to zero and a purely relative tolerance would be too strict.
                EXPECT_NEAR(magnitudeAt(q, f, fs), want, 1e-9 + 1e-9 * want)
                    << "mode " << mode << " N " << N << " at " << f << " Hz";
            }
        }
    }
}

TEST(IirDesigner, ChebychevRippleAndInverseChebychevStopbandDepth)
{
    const double fs = 44100.0;
    const double fc = 3000.0;
    const double Kc = std::tan(kPi * fc / fs);
    for (int N = 1; N <= 8; ++N) {
        // Chebychev, 3.01 dB ripple: |H| = 1 / sqrt(1 + T_N(Omega)^2) for lowpass and, with
        // 1 / Omega, highpass; the band edge is at the ripple's depth.
        for (int mode : {1, 2}) {
            Designer d = makeDesigner(mode, N, fc, fs, 2);
            const Biquads q = design(d);
            for (double f : {100.0, 1000.0, 2000.0, 2900.0, 3000.0, 4500.0, 6000.0, 12000.0}) {
                // The ratio of tangents is the prewarped frequency with the cutoff at 1. There T_N
                // is 1 for any N, which gives the -3.0103 dB checked after the loop.
                double omega = std::tan(kPi * f / fs) / Kc;
                if (mode == 2)
                    omega = 1.0 / omega;
                const double T = filtertest::chebyshevT(N, omega);
                const double want = 1.0 / std::sqrt(1.0 + T * T);
                EXPECT_NEAR(magnitudeAt(q, f, fs), want, 1e-9)
                    << "mode " << mode << " N " << N << " at " << f;
            }
            EXPECT_NEAR(filtertest::toDb(magnitudeAt(q, fc, fs)), -3.0103, 1e-3);
        }
        // Inverse Chebychev, 60 dB: -3.01 dB at the cutoff, and the stopband from its edge on
        // stays at or below -60 dB with the ripple peaks touching it.
        Designer d = makeDesigner(1, N, fc, fs, 3);
        const Biquads q = design(d);
        EXPECT_NEAR(magnitudeAt(q, 0.0, fs), 1.0, 1e-12);
        EXPECT_NEAR(filtertest::toDb(magnitudeAt(q, fc, fs)), -3.0103, 1e-3) << "N " << N;
        // 60 dB is a power ratio of 1e6, so epsS is 999.9995. For N = 4 the stopband edge is then
        // 3.418 times the cutoff on the prewarped axis, about 8960 Hz; for N = 1 it is about 21985
        // Hz, still below Nyquist, so the sweep is not empty.
        const double epsS = std::sqrt(1e6 - 1.0);
        const double edgeOmega = std::cosh(std::acosh(epsS) / N);
        const double edgeHz = fs / kPi * std::atan(edgeOmega * Kc);
        double highest = 0.0;
        // Steps of 0.05 % are fine enough to land near the ripple peaks. Starting exactly at the
        // edge gives a point at -60 dB even for N = 1, which has no ripple.
        for (double f = edgeHz; f < fs / 2; f *= 1.0005)
            highest = std::max(highest, magnitudeAt(q, f, fs));
        EXPECT_NEAR(filtertest::toDb(highest), -60.0, 0.01) << "N " << N;
        // Just below the edge the response must still be above -60 dB, which pins the edge from
        // the other side.
        EXPECT_GT(filtertest::toDb(magnitudeAt(q, edgeHz * 0.97, fs)), -60.0) << "N " << N;
    }
}

TEST(IirDesigner, ShelfAndPeakLevelsOfTheChebychevMethods)
{
    const double fs = 44100.0, fc = 1000.0;
    // -12.0412 dB. The level at fc must be half of it, -6.0206 dB, almost exactly, while the
    // plateaus may ripple by 5 %, about 0.6 dB.
    const double gainDb = 20.0 * std::log10(0.25);
    for (int method : {2, 3}) {
        for (int N : {2, 3, 4}) {
            Designer ls = makeDesigner(5, N, fc, fs, method);
            const Biquads qls = design(ls);
            EXPECT_NEAR(filtertest::toDb(magnitudeAt(qls, fc, fs)), gainDb / 2, 1e-6)
                << "low shelf method " << method << " N " << N;
            EXPECT_NEAR(filtertest::toDb(magnitudeAt(qls, 10.0, fs)), gainDb,
                        0.05 * std::fabs(gainDb) + 1e-6);
            EXPECT_NEAR(filtertest::toDb(magnitudeAt(qls, 22050.0, fs)), 0.0,
                        0.05 * std::fabs(gainDb) + 1e-6);

            // The high shelf swaps the ends: the gain is reached at Nyquist and the 0 dB reference
            // at low frequencies.
            Designer hs = makeDesigner(6, N, fc, fs, method);
            const Biquads qhs = design(hs);
            EXPECT_NEAR(filtertest::toDb(magnitudeAt(qhs, fc, fs)), gainDb / 2, 1e-6)
                << "high shelf method " << method << " N " << N;
            EXPECT_NEAR(filtertest::toDb(magnitudeAt(qhs, 22050.0, fs)), gainDb,
                        0.05 * std::fabs(gainDb) + 1e-6);
            EXPECT_NEAR(filtertest::toDb(magnitudeAt(qhs, 1.0, fs)), 0.0,
                        0.05 * std::fabs(gainDb) + 1e-6);

            Designer pk = makeDesigner(7, N, fc, fs, method);
            const Biquads qpk = design(pk);
            EXPECT_NEAR(filtertest::toDb(magnitudeAt(qpk, fc, fs)), gainDb,
                        0.05 * std::fabs(gainDb) + 1e-6)
                << "peak method " << method << " N " << N;
            EXPECT_NEAR(filtertest::toDb(magnitudeAt(qpk, 10.0, fs)), 0.0,
                        0.05 * std::fabs(gainDb) + 1e-6);
        }
    }
}

TEST(IirDesigner, BandModesDoubleThePolesAndNormaliseAtTheirReference)
{
    // A band mapping turns one prototype pole into two, so order 2 yields four poles and two
    // biquads.
    for (int mode : {3, 4, 7}) {
        Designer d = makeDesigner(mode, 2, 1000.0, 44100.0);
        EXPECT_EQ(d.getNumPoles(), 4);
        EXPECT_EQ(d.getNumBiquads(), 2);
        std::vector<iir::Complex> p(4), z(4);
        d.getPolesAndZeros(p.data(), z.data());
        // Conjugates have to sit next to each other, at k and k + 1. A radius below 1 keeps the
        // filter stable.
        for (int k = 0; k < 4; k += 2) {
            EXPECT_NEAR(p[k].re, p[k + 1].re, 1e-12) << "mode " << mode;
            EXPECT_NEAR(p[k].im, -p[k + 1].im, 1e-12) << "mode " << mode;
            EXPECT_LT(p[k].getRadius(), 1.0);
        }
    }
    // The bandpass is 1 at its (geometric, digital) centre; the band-reject is 0 there.
    const double fs = 44100.0;
    Designer bp = makeDesigner(3, 3, 1000.0, fs);
    const double wl = 2 * kPi * bp.getLowerEdge() / fs, wu = 2 * kPi * bp.getUpperEdge() / fs;
    // The centre is the geometric mean of the edges after prewarping, brought back to Hz: about
    // 1000.4 Hz for edges at 707.1 and 1414.2 Hz. Probing at 1000 Hz would miss the exact peak and
    // null.
    const double centreHz = fs / (2 * kPi) * 2 * std::atan(std::sqrt(std::tan(wl / 2) * std::tan(wu / 2)));
    EXPECT_NEAR(magnitudeAt(design(bp), centreHz, fs), 1.0, 1e-10);
    Designer br = makeDesigner(4, 3, 1000.0, fs);
    EXPECT_LT(magnitudeAt(design(br), centreHz, fs), 1e-9);
    EXPECT_NEAR(magnitudeAt(design(br), 0.0, fs), 1.0, 1e-10);
}

TEST(IirDesigner, BypassAndOddOrders)
{
    // Order 5 needs three stages, and in bypass each must be a pass-through with b0 = 1 and the
    // rest 0, including the last, first-order one.
    Designer d = makeDesigner(0, 5, 1000.0, 44100.0);
    const Biquads q = design(d);
    ASSERT_EQ(q.n, 3);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(q.b0[k], 1.0);
        EXPECT_EQ(q.b1[k], 0.0);
        EXPECT_EQ(q.b2[k], 0.0);
        EXPECT_EQ(q.a1[k], 0.0);
        EXPECT_EQ(q.a2[k], 0.0);
    }
    // The poles of mode 0 are still those of the low shelf at the designer's frequency.
    Designer shelf = makeDesigner(5, 5, 1000.0, 44100.0);
    std::vector<iir::Complex> p0(5), z0(5), p5(5), z5(5);
    d.getPolesAndZeros(p0.data(), z0.data());
    shelf.getPolesAndZeros(p5.data(), z5.data());
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(p0[k].re, p5[k].re);
        EXPECT_EQ(z0[k].im, z5[k].im);
        EXPECT_LT(p0[k].getRadius(), 1.0);
    }

    Designer lp3 = makeDesigner(1, 3, 1000.0, 44100.0);
    const Biquads q3 = design(lp3);
    ASSERT_EQ(q3.n, 2);
    EXPECT_EQ(q3.b2[1], 0.0);
    EXPECT_EQ(q3.a2[1], 0.0);
    // The first-order stage has its zero at z = -1, so b0 and b1 are equal.
    EXPECT_NEAR(q3.b0[1], q3.b1[1], 1e-15);
}

TEST(IirDesigner, SettersRefuseOutOfRangeValuesAndFrequenciesAreClampedBelowNyquist)
{
    // Every call below passes a refused value, so the getters must still report the defaults. The
    // edges are 1000 / sqrt(2) and 1000 sqrt(2) Hz.
    Designer d;
    d.setMode(8);
    d.setMode(-1);
    d.setSampleRate(0.0);
    d.setSampleRate(-44100.0);
    d.setPrototypeOrder(0);
    EXPECT_EQ(d.getMode(), 1);
    EXPECT_EQ(d.getSampleRate(), 44100.0);
    EXPECT_EQ(d.getPrototypeOrder(), 2);
    EXPECT_NEAR(d.getLowerEdge(), 707.1068, 1e-4);
    EXPECT_NEAR(d.getUpperEdge(), 1414.2136, 1e-4);
    EXPECT_NEAR(d.getGain(), -12.0412, 1e-4);

    // 30000 Hz lies above Nyquist, where tan(pi f / fs) is no longer usable for prewarping. Both
    // designers must end up at 0.4995 fs, hence the exact comparison of their coefficients.
    Designer high = makeDesigner(1, 4, 30000.0, 44100.0);
    Designer limit = makeDesigner(1, 4, 0.4995 * 44100.0, 44100.0);
    const Biquads a = design(high), b = design(limit);
    EXPECT_NEAR(0.4995 * 44100.0, 22027.95, 1e-9);
    for (int k = 0; k < a.n; ++k) {
        EXPECT_EQ(a.a1[k], b.a1[k]);
        EXPECT_EQ(a.b0[k], b.b0[k]);
    }
    EXPECT_EQ(high.getFrequency(), 30000.0);  // the stored value stays
}

TEST(IirDesigner, OrdersAboveTheLimitAreDesignedAtTheLimit)
{
    for (int mode = 1; mode <= 7; ++mode) {
        Designer d = makeDesigner(mode, 1000, 1000.0, 44100.0);
        EXPECT_EQ(d.getPrototypeOrder(), Designer::kMaxOrder);
        const Biquads q = design(d);
        // The limited order fills 13 stages, and the band modes double that to 26.
        EXPECT_EQ(q.n, (mode == 3 || mode == 4 || mode == 7) ? 26 : 13);
        for (int k = 0; k < q.n; ++k)
            ASSERT_TRUE(std::isfinite(q.b0[k]) && std::isfinite(q.a1[k]) &&
                        std::isfinite(q.a2[k]))
                << "mode " << mode << " stage " << k;
        EXPECT_EQ(q.b0[q.n], -99.0);
    }
}
