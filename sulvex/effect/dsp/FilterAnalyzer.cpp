/*
 * Evaluates biquad cascades on the unit circle, one frequency bin at a time. The Hz form of the
 * magnitude response converts its frequencies to radians per sample and hands over to the radian
 * form, which gets the complex response in scratch memory, takes each radius and then writes or
 * accumulates it. The complex response is the product of the stage transfer functions. No state is
 * kept between calls, so the caller's arrays carry any accumulation: coefficient arrays need
 * numBiquads entries, frequency and output arrays numBins.
 */
#include "sulvex/effect/dsp/FilterAnalyzer.h"

#include <cmath>
#include <vector>

namespace iir {

namespace {
constexpr double kTwoPi = 6.283185307179586;
constexpr double kDbPerNeper = 8.685889638065037;  // 20 / ln 10
constexpr double kFloorDb = -200.0;

// The point e^(jw): w = 0 gives z = 1 and w = pi gives z = -1, the Nyquist frequency.
Complex unitCircle(double w) { return expC(Complex(0.0, 1.0) * Complex(w)); }
} // namespace

Complex FilterAnalyzer::getBiquadTransferFunctionAt(double b0, double b1, double b2, double a1,
                                                    double a2, Complex z)
{
    // The polynomials are in powers of 1/z, so z must not be 0; points on the unit circle meet
    // this.
    const Complex q = 1.0 / z;
    const Complex q2 = q * q;
    const Complex num = Complex(b0) + q * b1 + q2 * b2;
    const Complex den = Complex(1.0) + q * a1 + q2 * a2;
    Complex h = num / den;
    // Where the numerator is exactly 0 this leaves 1e-19, about -380 dB, so the logarithm taken
    // later stays finite and the dB floor can raise it to -200.
    h.re += 1e-19;
    return h;
}

Complex FilterAnalyzer::getBiquadCascadeTransferFunctionAt(const double* b0, const double* b1,
                                                           const double* b2, const double* a1,
                                                           const double* a2, int numBiquads,
                                                           Complex z)
{
    Complex h(1.0, 0.0);
    for (int k = 0; k < numBiquads; ++k)
        h = h * getBiquadTransferFunctionAt(b0[k], b1[k], b2[k], a1[k], a2[k], z);
    return h;
}

void FilterAnalyzer::multiplyWithBiquadCascadeFrequencyResponse(
    const double* b0, const double* b1, const double* b2, const double* a1, const double* a2,
    int numBiquads, const double* w, Complex* H, int numBins)
{
    for (int k = 0; k < numBins; ++k)
        H[k] = H[k] * getBiquadCascadeTransferFunctionAt(b0, b1, b2, a1, a2, numBiquads,
                                                         unitCircle(w[k]));
}

// The stages are multiplied together first and the finished cascade is added to H, as for filters
// in parallel. With no stages each bin grows by 1, the value of the empty product.
void FilterAnalyzer::addWithBiquadCascadeFrequencyResponse(const double* b0, const double* b1,
                                                           const double* b2, const double* a1,
                                                           const double* a2, int numBiquads,
                                                           const double* w, Complex* H,
                                                           int numBins)
{
    for (int k = 0; k < numBins; ++k)
        H[k] = H[k] + getBiquadCascadeTransferFunctionAt(b0, b1, b2, a1, a2, numBiquads,
                                                         unitCircle(w[k]));
}

void FilterAnalyzer::getBiquadCascadeFrequencyResponse(const double* b0, const double* b1,
                                                       const double* b2, const double* a1,
                                                       const double* a2, int numBiquads,
                                                       const double* w, Complex* H, int numBins,
                                                       int accumulationMode)
{
    switch (accumulationMode) {
    case kReplace:
        // Seeding with 1 discards what H held, so the multiplying form can be reused and H may
        // come in uninitialised.
        for (int k = 0; k < numBins; ++k)
            H[k] = Complex(1.0, 0.0);
        multiplyWithBiquadCascadeFrequencyResponse(b0, b1, b2, a1, a2, numBiquads, w, H, numBins);
        break;
    case kMultiply:
        multiplyWithBiquadCascadeFrequencyResponse(b0, b1, b2, a1, a2, numBiquads, w, H, numBins);
        break;
    case kAdd:
        addWithBiquadCascadeFrequencyResponse(b0, b1, b2, a1, a2, numBiquads, w, H, numBins);
        break;
    default:
        break;
    }
}

void FilterAnalyzer::getBiquadCascadeMagnitudeResponse(const double* b0, const double* b1,
                                                       const double* b2, const double* a1,
                                                       const double* a2, int numBiquads,
                                                       const double* w, double* magnitudes,
                                                       int numBins, bool inDecibels,
                                                       bool accumulate)
{
    // Must come before the casts below, where a negative count would become a huge vector size.
    if (numBins <= 0)
        return;
    // The response goes into scratch memory with kReplace even when accumulating, because
    // accumulation here acts on magnitudes and not on complex values, so phase plays no part.
    std::vector<Complex> H(static_cast<size_t>(numBins));
    std::vector<double> m(static_cast<size_t>(numBins));
    getBiquadCascadeFrequencyResponse(b0, b1, b2, a1, a2, numBiquads, w, H.data(), numBins,
                                      kReplace);
    for (int k = 0; k < numBins; ++k)
        m[static_cast<size_t>(k)] = H[static_cast<size_t>(k)].getRadius();
    if (!inDecibels) {
        for (int k = 0; k < numBins; ++k)
            magnitudes[k] = accumulate ? magnitudes[k] * m[static_cast<size_t>(k)]
                                       : m[static_cast<size_t>(k)];
        return;
    }
    for (int k = 0; k < numBins; ++k) {
        // Natural logarithm to decibels: a magnitude of 0.1 gives -2.3026 * 8.6859 = -20 dB.
        // Adding decibels matches the multiplication in the linear branch.
        const double db = kDbPerNeper * std::log(m[static_cast<size_t>(k)]);
        magnitudes[k] = accumulate ? magnitudes[k] + db : db;
        // The floor applies to the running sum, so the order of accumulated calls can matter: -150
        // with -80 added is stored as -200, and a later +50 gives -150, not -180.
        if (magnitudes[k] < kFloorDb)
            magnitudes[k] = kFloorDb;
    }
}

void FilterAnalyzer::getBiquadCascadeMagnitudeResponse(const double* b0, const double* b1,
                                                       const double* b2, const double* a1,
                                                       const double* a2, int numBiquads,
                                                       const double* frequencies,
                                                       double sampleRate, double* magnitudes,
                                                       int numBins, bool inDecibels,
                                                       bool accumulate)
{
    if (numBins <= 0)
        return;
    std::vector<double> w(static_cast<size_t>(numBins));
    const double inv = 1.0 / sampleRate;
    // Cycles per sample times 2 pi: 11025 Hz at a rate of 44100 gives 0.25 * 2 pi = pi / 2. The
    // sample rate must not be 0.
    for (int k = 0; k < numBins; ++k)
        w[static_cast<size_t>(k)] = frequencies[k] * inv * kTwoPi;
    // Without the sample rate argument this call selects the radian overload, so it does not
    // recurse.
    getBiquadCascadeMagnitudeResponse(b0, b1, b2, a1, a2, numBiquads, w.data(), magnitudes,
                                      numBins, inDecibels, accumulate);
}

} // namespace iir
