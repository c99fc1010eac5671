#include "sulvex/effect/dsp/TEQFilter.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
// Keeps the recursion away from denormals.
constexpr double kAntiDenormal = 1e-23;

inline float runOne(float x, float& x1, float& x2, float& y1, float& y2, float b0, float b1,
                    float b2, float a1, float a2)
{
    float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    y = static_cast<float>(static_cast<double>(y) + kAntiDenormal);
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}

} // namespace

TEQFilter::TEQFilter() = default;

void TEQFilter::reset()
{
    lx1 = lx2 = ly1 = ly2 = 0.f;
    rx1 = rx2 = ry1 = ry2 = 0.f;
}

void TEQFilter::CalcFilterCoeffs(int newType, float newFrequency, float newWidth, float newGain,
                                 bool newBandwidthMode)
{
    type = newType;
    frequency = newFrequency;
    width = newWidth;
    gain = newGain;
    bandwidthMode = newBandwidthMode;
    CalcFilterCoeffs();
}

void TEQFilter::CalcFilterCoeffs()
{
    const double fs = sampleRate;
    // The centre stays below 20 kHz and below 0.49 of the sample rate: at Nyquist sin(w0) is 0 and
    // the bandwidth form overflows, so low sample rates keep a little distance from it.
    double f = frequency;
    if (f < 5.0) {
        f = 5.0;
    } else {
        f = std::min(f, 20000.0);
        f = std::min(f, 0.49 * fs);
    }
    const double w0 = 2.0 * kPi * f / fs;
    const double c = std::cos(w0);
    const double s = std::sin(w0);
    const double w = width;

    double alpha;
    if (bandwidthMode)
        alpha = s * std::sinh(std::log(2.0) / 2.0 * w * w0 / s);
    else
        alpha = s / (2.0 * w);

    double A = 1.0;
    if (type >= kPeaking && type <= kHighShelf)
        A = std::pow(10.0, gain * 0.025);
    const double beta = s * std::sqrt(A) / w;

    double rb0 = 1.0, rb1 = 0.0, rb2 = 0.0, ra0 = 1.0, ra1 = 0.0, ra2 = 0.0;
    switch (type) {
    case kLowPass:
        rb0 = (1.0 - c) / 2.0; rb1 = 1.0 - c; rb2 = (1.0 - c) / 2.0;
        ra0 = 1.0 + alpha; ra1 = -2.0 * c; ra2 = 1.0 - alpha;
        break;
    case kHighPass:
        rb0 = (1.0 + c) / 2.0; rb1 = -(1.0 + c); rb2 = (1.0 + c) / 2.0;
        ra0 = 1.0 + alpha; ra1 = -2.0 * c; ra2 = 1.0 - alpha;
        break;
    case kBandPassPeakQ:
        rb0 = s / 2.0; rb1 = 0.0; rb2 = -s / 2.0;
        ra0 = 1.0 + alpha; ra1 = -2.0 * c; ra2 = 1.0 - alpha;
        break;
    case kBandPass0dB:
        rb0 = alpha; rb1 = 0.0; rb2 = -alpha;
        ra0 = 1.0 + alpha; ra1 = -2.0 * c; ra2 = 1.0 - alpha;
        break;
    case kNotch:
        rb0 = 1.0; rb1 = -2.0 * c; rb2 = 1.0;
        ra0 = 1.0 + alpha; ra1 = -2.0 * c; ra2 = 1.0 - alpha;
        break;
    case kAllPass:
        rb0 = 1.0 - alpha; rb1 = -2.0 * c; rb2 = 1.0 + alpha;
        ra0 = 1.0 + alpha; ra1 = -2.0 * c; ra2 = 1.0 - alpha;
        break;
    case kPeaking:
        rb0 = 1.0 + alpha * A; rb1 = -2.0 * c; rb2 = 1.0 - alpha * A;
        ra0 = 1.0 + alpha / A; ra1 = -2.0 * c; ra2 = 1.0 - alpha / A;
        break;
    case kLowShelf:
        rb0 = A * ((A + 1.0) - (A - 1.0) * c + beta);
        rb1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * c);
        rb2 = A * ((A + 1.0) - (A - 1.0) * c - beta);
        ra0 = (A + 1.0) + (A - 1.0) * c + beta;
        ra1 = -2.0 * ((A - 1.0) + (A + 1.0) * c);
        ra2 = (A + 1.0) + (A - 1.0) * c - beta;
        break;
    case kHighShelf:
        rb0 = A * ((A + 1.0) + (A - 1.0) * c + beta);
        rb1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * c);
        rb2 = A * ((A + 1.0) + (A - 1.0) * c - beta);
        ra0 = (A + 1.0) - (A - 1.0) * c + beta;
        ra1 = 2.0 * ((A - 1.0) - (A + 1.0) * c);
        ra2 = (A + 1.0) - (A - 1.0) * c - beta;
        break;
    default:
        // Types outside 0..8 keep the neutral raw set: the section passes the signal.
        break;
    }

    b0 = static_cast<float>(rb0 / ra0);
    b1 = static_cast<float>(rb1 / ra0);
    b2 = static_cast<float>(rb2 / ra0);
    a1 = static_cast<float>(ra1 / ra0);
    a2 = static_cast<float>(ra2 / ra0);
}

void TEQFilter::setFreq(float f)
{
    if (!(f >= 1.f))
        frequency = 1.f;
    else
        frequency = std::min(f, sampleRate * 0.5f);
    CalcFilterCoeffs();
}

void TEQFilter::process(float** in, float** out, long frames)
{
    const float* inL = in[0];
    const float* inR = in[1];
    float* outL = out[0];
    float* outR = out[1];
    for (long i = 0; i < frames; ++i) {
        const float xl = inL[i];
        const float xr = inR[i];
        outL[i] = runOne(xl, lx1, lx2, ly1, ly2, b0, b1, b2, a1, a2);
        outR[i] = runOne(xr, rx1, rx2, ry1, ry2, b0, b1, b2, a1, a2);
    }
}
