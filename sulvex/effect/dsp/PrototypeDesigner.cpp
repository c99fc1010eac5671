/*
 * Computes the poles and zeros of normalised lowpass and low-shelf filters, from which the other
 * filter types are derived. Setters record a change by raising the dirty flag, and
 * getPolesAndZeros() redesigns when it is up before copying the result. Mode and method select one
 * of six design functions, each of which fills the shared arrays and clears the flag. The shelf
 * designs hand over to their lowpass counterparts when the reference gain is minus infinity dB.
 * Conjugate pairs come first in the arrays and the real pole of an odd order last.
 */
#include "sulvex/effect/dsp/PrototypeDesigner.h"

#include <cmath>
#include <limits>

namespace iir {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDbPerNeper = 8.685889638065037;         // 20 / ln 10
constexpr double kNeperPerDb = 0.11512925464970228;       // ln 10 / 20
constexpr double kInfinity = std::numeric_limits<double>::infinity();

double dbToLinear(double db) { return std::exp(db * kNeperPerDb); }
// Needs k >= 1, below which the root is not real; the callers test for that and use 0 instead.
double acoshOf(double k) { return std::log(k + std::sqrt(k * k - 1.0)); }
double asinhOf(double x) { return std::log(x + std::sqrt(x * x + 1.0)); }

const Complex kJ(0.0, 1.0);
const Complex kZeroAtInfinity(kInfinity, 0.0);

} // namespace

// The ripple is about 3.01 dB, a linear factor of 1 / sqrt(2). The first design runs at once, a
// Butterworth lowpass of order 2.
PrototypeDesigner::PrototypeDesigner() : m_passbandRipple(kDbPerNeper * std::log(std::sqrt(2.0)))
{
    updatePolesAndZeros();
}

void PrototypeDesigner::setOrder(int newOrder)
{
    if (newOrder <= 0)
        return;
    if (newOrder > kMaxOrder)
        newOrder = kMaxOrder;
    if (newOrder == m_order)
        return;
    // The pair count and the real pole must follow the order, since the designs and
    // getNumEntries() rely on them. Order 5 gives 2 pairs and 1 real pole, so 3 entries.
    m_order = newOrder;
    m_realPole = m_order % 2;
    m_numPairs = (m_order - m_realPole) / 2;
    m_dirty = true;
}

void PrototypeDesigner::setApproximationMethod(int newMethod)
{
    if (newMethod != m_method) {
        m_method = newMethod;
        m_dirty = true;
    }
}

void PrototypeDesigner::setPrototypeMode(int newMode)
{
    if (newMode == LOWPASS_PROTOTYPE || newMode == LOWSHELV_PROTOTYPE) {
        m_mode = newMode;
        m_dirty = true;
    }
}

void PrototypeDesigner::setGain(double newGain)
{
    // Both comparisons are false for a NaN, which is how it gets ignored, and also for an equal
    // value, which saves a redesign.
    if (newGain < m_gain || newGain > m_gain) {
        m_gain = newGain;
        m_dirty = true;
    }
}

void PrototypeDesigner::setReferenceGain(double newReferenceGain)
{
    if (newReferenceGain < m_referenceGain || newReferenceGain > m_referenceGain) {
        m_referenceGain = newReferenceGain;
        m_dirty = true;
    }
}

void PrototypeDesigner::getPolesAndZeros(Complex* poles, Complex* zeros)
{
    if (m_dirty)
        updatePolesAndZeros();
    const int n = getNumEntries();
    for (int i = 0; i < n; ++i) {
        poles[i] = m_poles[i];
        zeros[i] = m_zeros[i];
    }
}

// A method outside the three known ones reaches a default branch: the previous poles and zeros
// stay, and so does the dirty flag.
void PrototypeDesigner::updatePolesAndZeros()
{
    if (!m_dirty)
        return;
    if (m_mode == LOWPASS_PROTOTYPE) {
        switch (m_method) {
        case BUTTERWORTH: makeButterworthLowpass(); break;
        case CHEBYCHEV: makeChebychevLowpass(); break;
        case INVERSE_CHEBYCHEV: makeInverseChebychevLowpass(); break;
        default: break;
        }
    } else if (m_mode == LOWSHELV_PROTOTYPE) {
        switch (m_method) {
        case BUTTERWORTH: makeButterworthLowShelv(); break;
        case CHEBYCHEV: makeChebychevLowShelv(); break;
        case INVERSE_CHEBYCHEV: makeInverseChebychevLowShelv(); break;
        default: break;
        }
    }
}

void PrototypeDesigner::makeButterworthLowpass()
{
    const int N = m_order;
    // The largest double below 1: g is 1 up to the last bit, the poles lie on the unit circle.
    const double g = std::pow(0.9999999999999999, -1.0 / N);
    for (int i = 0; i < m_numPairs; ++i) {
        // The angles are measured from the imaginary axis and stay below pi / 2, so each stored
        // pole lies in the upper left quadrant. Order 2 has theta = pi / 4 and the pole -0.707 +
        // j0.707.
        const double theta = (2 * i + 1) * kPi / (2.0 * N);
        m_poles[i] = Complex(-g * std::sin(theta), g * std::cos(theta));
        m_zeros[i] = kZeroAtInfinity;
    }
    if (m_realPole) {
        m_poles[m_numPairs] = Complex(-g, 0.0);
        m_zeros[m_numPairs] = kZeroAtInfinity;
    }
    m_dirty = false;
}

void PrototypeDesigner::makeButterworthLowShelv()
{
    // G0 would be 0 and the formulas below divide by its root, so the lowpass design takes over.
    if (m_referenceGain == -kInfinity) {
        makeButterworthLowpass();
        return;
    }
    const int N = m_order;
    const double G0 = dbToLinear(m_referenceGain);
    const double G = dbToLinear(m_gain);
    // Radian frequency 1 is placed at the geometric mean of the two gains, which is half the gain
    // in dB when the reference is 0 dB.
    const double Gb = std::sqrt(G0 * G);
    const double Gb2 = Gb * Gb;
    // G and G0 must differ, or this is 0 / 0. For a cut both differences are negative and the
    // ratio stays positive. With G0 = 1 and G = 4, Gb2 is 4 and e = sqrt(12 / 3) = 2.
    const double e = std::sqrt((G * G - Gb2) / (Gb2 - G0 * G0));
    const double beta = std::pow(e, -1.0 / N);
    // The zeros are the poles scaled by q, so N of them raise the gain at DC to G / G0. In the
    // example with order 2, q is 2, the poles have radius 0.707 and the zeros 1.414.
    const double q = std::pow(G, 1.0 / N) / std::pow(G0, 1.0 / N);
    for (int i = 0; i < m_numPairs; ++i) {
        const double theta = (2 * i + 1) * kPi / (2.0 * N);
        m_poles[i] = Complex(-std::sin(theta), std::cos(theta)) * beta;
        m_zeros[i] = m_poles[i] * q;
    }
    if (m_realPole) {
        m_poles[m_numPairs] = Complex(-beta, 0.0);
        m_zeros[m_numPairs] = Complex(-q * beta, 0.0);
    }
    m_dirty = false;
}

void PrototypeDesigner::makeChebychevLowpass()
{
    const int N = m_order;
    const double Gp = dbToLinear(-m_passbandRipple);
    // The default ripple gives eps = 1. A smaller ripple makes eps smaller and nu larger, which
    // moves the poles further from the imaginary axis.
    const double eps = std::sqrt(1.0 / (Gp * Gp) - 1.0);
    const double nu = asinhOf(1.0 / eps) / (N * kPi / 2.0);
    for (int i = 0; i < m_numPairs; ++i) {
        const double u = (2 * i + 1) / static_cast<double>(N);
        // The cosine of a complex angle puts the poles on an ellipse, and the minus sign before nu
        // selects the left half-plane. Order 2 with the default ripple gives about -0.322 +
        // j0.777.
        m_poles[i] = kJ * cosC(Complex(u, -nu) * (kPi / 2.0));
        m_zeros[i] = kZeroAtInfinity;
    }
    if (m_realPole) {
        m_poles[m_numPairs] = Complex(-std::sinh(nu * kPi / 2.0), 0.0);
        m_zeros[m_numPairs] = kZeroAtInfinity;
    }
    m_dirty = false;
}

void PrototypeDesigner::makeChebychevLowShelv()
{
    if (m_referenceGain == -kInfinity) {
        makeChebychevLowpass();
        return;
    }
    const int N = m_order;
    const double G0 = dbToLinear(m_referenceGain);
    const double G = dbToLinear(m_gain);
    // The gain within the shelf may fall back to 95 percent of its dB value; this sets the ripple
    // depth.
    const double GB = dbToLinear(m_shelfPassbandFraction * m_gain + m_referenceGain);
    const double e = std::sqrt((G * G - GB * GB) / (GB * GB - G0 * G0));
    // u places the zeros and v the poles. Both use the same angles below, so they lie on two
    // ellipses that differ in width.
    const double u = std::log(std::pow(G / e + GB * std::sqrt(1.0 + 1.0 / (e * e)), 1.0 / N) /
                              std::pow(G0, 1.0 / N));
    const double v = std::log(std::pow(1.0 / e + std::sqrt(1.0 / (e * e) + 1.0), 1.0 / N));
    // Rescale so that radian frequency 1 sits at the mid gain sqrt(G0 G).
    const double Gb = std::sqrt(G0 * G);
    const double Gb2 = Gb * Gb;
    const double ee = std::sqrt((G * G - Gb2) / (Gb2 - G0 * G0));
    // cosh(w / N) is the frequency at which the unscaled design reaches the mid gain, and s
    // divides it out. For G0 = 1, G = 4 and order 2, e is about 0.4 and ee is 2, so k is near 5,
    // the frequency 1.73 and s 0.577.
    const double k = ee / e;
    const double w = (k >= 1.0) ? acoshOf(k) : 0.0;
    const double s = 1.0 / std::cosh(w / N);
    for (int i = 0; i < m_numPairs; ++i) {
        const double theta = (2 * i + 1) * kPi / (2.0 * N);
        m_zeros[i] = kJ * cosC(Complex(theta, -u)) * s;
        m_poles[i] = kJ * cosC(Complex(theta, -v)) * s;
    }
    if (m_realPole) {
        m_poles[m_numPairs] = Complex(-s * std::sinh(v), 0.0);
        m_zeros[m_numPairs] = Complex(-s * std::sinh(u), 0.0);
    }
    m_dirty = false;
}

void PrototypeDesigner::makeInverseChebychevLowpass()
{
    const int N = m_order;
    const double Gs = dbToLinear(-m_stopbandRejection);
    // The default rejection of 60 dB gives epsS close to 1000.
    const double epsS = std::sqrt(1.0 / (Gs * Gs) - 1.0);
    const double nu = asinhOf(epsS) / (N * kPi / 2.0);
    // Rescale so that radian frequency 1 is about 3.01 dB down.
    const double k = epsS * 1.0000000000000002;
    const double w = (k >= 1.0) ? acoshOf(k) : 0.0;
    // The unscaled design has its stopband edge at 1; multiplying by W moves that edge to W. For
    // order 2 and 60 dB, W is about 22.4.
    const double W = std::cosh(w / N);
    for (int i = 0; i < m_numPairs; ++i) {
        const double u = (2 * i + 1) / static_cast<double>(N);
        // These zeros are finite and lie on the imaginary axis, where they make the nulls of the
        // stopband. An odd order has one more at infinity, set with the real pole.
        m_zeros[i] = W / (kJ * Complex(std::cos(u * kPi / 2.0)));
        m_poles[i] = W / (kJ * cosC(Complex(u, -nu) * (kPi / 2.0)));
    }
    if (m_realPole) {
        m_poles[m_numPairs] = Complex(-W / std::sinh(nu * kPi / 2.0), 0.0);
        m_zeros[m_numPairs] = kZeroAtInfinity;
    }
    m_dirty = false;
}

void PrototypeDesigner::makeInverseChebychevLowShelv()
{
    if (m_referenceGain == -kInfinity) {
        makeInverseChebychevLowpass();
        return;
    }
    const int N = m_order;
    const double G0 = dbToLinear(m_referenceGain);
    const double G = dbToLinear(m_gain);
    // Here the ripple is on the reference side: outside the shelf the gain may stray by 5 percent
    // of its dB value.
    const double GS = dbToLinear(m_shelfStopbandFraction * m_gain + m_referenceGain);
    const double e = std::sqrt((G * G - GS * GS) / (GS * GS - G0 * G0));
    const double u = std::log(std::pow(G0 * e + GS * std::sqrt(e * e + 1.0), 1.0 / N) /
                              std::pow(G, 1.0 / N));
    const double v = std::log(std::pow(e + std::sqrt(e * e + 1.0), 1.0 / N));
    const double Gb = std::sqrt(G0 * G);
    const double Gb2 = Gb * Gb;
    const double ee = std::sqrt((G * G - Gb2) / (Gb2 - G0 * G0));
    // This ratio is the inverse of the one in the Chebychev shelf, because the unscaled design has
    // its ripple edge above the mid-gain frequency instead of below it. For G0 = 1 and G = 4, e is
    // about 10 and ee is 2, so k is again near 5.
    const double k = e / ee;
    const double w = (k >= 1.0) ? acoshOf(k) : 0.0;
    const double W = std::cosh(w / N);
    for (int i = 0; i < m_numPairs; ++i) {
        const double theta = (2 * i + 1) * kPi / (2.0 * N);
        // Dividing by the cosine mirrors the Chebychev layout through the unit circle, and W then
        // brings the mid gain to radian frequency 1.
        m_zeros[i] = W / (kJ * cosC(Complex(theta, -u)));
        m_poles[i] = W / (kJ * cosC(Complex(theta, -v)));
    }
    if (m_realPole) {
        m_zeros[m_numPairs] = Complex(-W / std::sinh(u), 0.0);
        m_poles[m_numPairs] = Complex(-W / std::sinh(v), 0.0);
    }
    m_dirty = false;
}

} // namespace iir
