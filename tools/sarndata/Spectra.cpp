#include "tools/sarndata/Spectra.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>

namespace sarndata {
namespace {

constexpr double kPi = 3.14159265358979323846;
using cplx = std::complex<double>;

// In-place radix-2 FFT; inverse = true computes the unnormalised inverse transform.
void fft(std::vector<cplx>& a, bool inverse)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double ang = 2.0 * kPi / static_cast<double>(len) * (inverse ? 1.0 : -1.0);
        const cplx wl(std::cos(ang), std::sin(ang));
        for (size_t i = 0; i < n; i += len) {
            cplx w(1.0, 0.0);
            for (size_t k = 0; k < len / 2; ++k) {
                const cplx u = a[i + k];
                const cplx v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= wl;
            }
        }
    }
}

// One cycle of 2,048 points from harmonic amplitudes amp[h] and phases ph[h] (h >= 1):
// x_j = sum amp[h] sin(2 pi h j / 2048 + ph[h]).
std::vector<double> synthesize(const std::vector<double>& amp, const std::vector<double>& ph)
{
    std::vector<cplx> X(2048, cplx(0.0, 0.0));
    for (size_t h = 1; h < amp.size() && h < 1024; ++h)
        X[h] = std::polar(amp[h], ph[h]);
    fft(X, true);
    std::vector<double> x(2048);
    for (int j = 0; j < 2048; ++j)
        x[j] = X[j].imag();
    return x;
}

// Harmonic amplitudes of one cycle given in the time domain (2,048 points), up to hmax.
void analyze(const std::vector<double>& x, int hmax, std::vector<double>& amp,
             std::vector<double>& ph)
{
    std::vector<cplx> X(2048);
    for (int j = 0; j < 2048; ++j)
        X[j] = cplx(x[j], 0.0);
    fft(X, false);
    amp.assign(hmax + 1, 0.0);
    ph.assign(hmax + 1, 0.0);
    for (int h = 1; h <= hmax; ++h) {
        // x_j = sum |c| sin(w j + arg(c) + pi/2) for the analysis coefficient c = 2 X[h] / N.
        const cplx c = 2.0 * X[h] / 2048.0;
        amp[h] = std::abs(c);
        ph[h] = std::arg(c) + kPi / 2.0;
    }
}

// Small deterministic generator for the textures of the noisy waveforms.
struct Lcg {
    uint32_t s;
    double next() // 0..1
    {
        s = s * 1664525u + 1013904223u;
        return (s >> 8) / 16777216.0;
    }
};

constexpr int kMaxHarmonic = 76; // band 0: below 20 kHz up to middle C

// The spectrum of waveform w before band limiting.
void waveSpectrum(int w, std::vector<double>& amp, std::vector<double>& ph)
{
    const int H = kMaxHarmonic;
    amp.assign(H + 1, 0.0);
    ph.assign(H + 1, 0.0);
    if (w < 10) { // saw morphing into square
        const double t = w / 9.0;
        for (int h = 1; h <= H; ++h)
            amp[h] = (h % 2 ? 1.0 : 1.0 - t) / h;
    } else if (w < 20) { // pulses narrowing from square
        const double d = 0.5 - 0.0475 * (w - 10);
        for (int h = 1; h <= H; ++h) {
            amp[h] = std::sin(kPi * h * d) / h;
            ph[h] = kPi / 2.0;
        }
    } else if (w < 30) { // two moving formants over a soft tilt
        const int k = w - 20;
        const double c1 = 2.0 + 0.6 * k, c2 = 6.0 + 1.8 * k;
        for (int h = 1; h <= H; ++h) {
            const double a = (h - c1) / 1.5, b = (h - c2) / 3.0;
            amp[h] = std::exp(-a * a) + 0.7 * std::exp(-b * b) + 0.15 / h;
            ph[h] = (h % 2) ? 0.0 : kPi;
        }
    } else if (w < 40) { // drawbar organs
        static const int kHarm[10] = {1, 2, 3, 4, 5, 6, 8, 10, 12, 16};
        static const int kPattern[10] = {0x3FF, 0x00F, 0x055, 0x1AB, 0x2C7,
                                         0x3F1, 0x10F, 0x0F3, 0x249, 0x36D};
        const int pat = kPattern[w - 30] | 1;
        for (int i = 0; i < 10; ++i)
            if (pat & (1 << i))
                amp[kHarm[i]] += 1.0 / (1.0 + 0.3 * i);
        for (int h = 1; h <= H; ++h)
            ph[h] = 0.5 * h * h;
    } else if (w < 50) { // digital combs with a tilt
        const int k = w - 40;
        const double p = 0.6 + 0.1 * (k % 5);
        const double period = 3.0 + k;
        for (int h = 1; h <= H; ++h) {
            amp[h] = std::pow(h, -p) * (0.55 + 0.45 * std::cos(2.0 * kPi * h / period));
            ph[h] = 0.7 * h * h;
        }
    } else if (w < 60) { // hard-synced saw, every other one with a falling window
        const int k = w - 50;
        const double r = 1.5 + 0.45 * k;
        std::vector<double> x(2048);
        for (int j = 0; j < 2048; ++j) {
            const double phi = j / 2048.0;
            const double s = 2.0 * (r * phi - std::floor(r * phi)) - 1.0;
            x[j] = (k % 2) ? s * (1.0 - phi) : s;
        }
        analyze(x, H, amp, ph);
    } else if (w < 63) { // bells: partials at ten times the cycle with widening clusters
        const double bw = 0.6 + (w - 60);
        for (int h = 1; h <= H; ++h) {
            double a = 0.0;
            for (int m = 1; m <= 8; ++m) {
                const double d = (h - 10.0 * m) / bw;
                a += std::exp(-d * d) / m;
            }
            amp[h] = a;
            ph[h] = 0.9 * h;
        }
    } else if (w < 65) { // one octave up with a sub-octave shadow
        for (int h = 1; h <= H; ++h) {
            if (w == 63)
                amp[h] = (h % 2 == 0) ? 2.0 / h : 0.25 / h;
            else
                amp[h] = (h % 4 == 2) ? 2.0 / h : (h % 2 ? 0.15 / h : 0.0);
        }
    } else { // metallic clusters around multiples of eight
        Lcg rng{static_cast<uint32_t>(w) * 2654435761u};
        const int spread = w - 64;
        for (int h = 1; h <= H; ++h) {
            const int m = (h + 4) / 8;
            const int off = h - 8 * m;
            if (m >= 1 && std::abs(off) <= spread)
                amp[h] = (0.3 + 0.7 * rng.next()) / (m * (1.0 + std::abs(off)));
            ph[h] = 2.0 * kPi * rng.next();
        }
    }
}

// Raised-cosine taper over the top 30 % of a band's harmonics.
double taper(int h, int limit)
{
    const double t = static_cast<double>(h) / (limit + 1);
    if (t < 0.7)
        return 1.0;
    return 0.5 * (1.0 + std::cos(kPi * (t - 0.7) / 0.3));
}

int16_t toInt16(double v)
{
    return static_cast<int16_t>(std::lround(std::clamp(v, -32767.0, 32767.0)));
}

// Frequency in Hz of pitch index i (1/128 semitone; 12,288 is middle C).
double pitchHz(int i)
{
    return 523.251 * std::pow(2.0, i / 1536.0 - 9.0);
}

} // namespace

std::vector<int16_t> makeWavetables()
{
    std::vector<int16_t> out(static_cast<size_t>(kWaveforms) * kBands * kWavePoints);
    std::vector<double> amp, ph;
    for (int w = 0; w < kWaveforms; ++w) {
        waveSpectrum(w, amp, ph);
        double scale = 0.0;
        for (int b = 0; b < kBands; ++b) {
            const int limit = std::max(1, kMaxHarmonic >> b);
            std::vector<double> a(limit + 1, 0.0), p(limit + 1, 0.0);
            for (int h = 1; h <= limit; ++h) {
                a[h] = amp[h] * taper(h, limit);
                p[h] = ph[h];
            }
            const std::vector<double> x = synthesize(a, p);
            double peak = 1e-12;
            for (double v : x)
                peak = std::max(peak, std::fabs(v));
            if (b == 0)
                scale = 30000.0 / peak;
            const double s = std::min(scale, 32000.0 / peak);
            int16_t* dst = &out[(static_cast<size_t>(w) * kBands + b) * kWavePoints];
            for (int j = 0; j < 2048; ++j)
                dst[j] = toInt16(x[j] * s);
            dst[2048] = dst[0];
        }
    }
    return out;
}

std::vector<int16_t> makeSawTables()
{
    std::vector<int16_t> out(156 * 2048 + 2, 0);
    for (int k = 0; k < 156; ++k) {
        int16_t* dst = &out[static_cast<size_t>(k) * 2048];
        const int n = static_cast<int>(20000.0 / pitchHz(k * 128));
        if (n >= 1023) { // the table cannot hold more: the plain ramp with its midpoint at 0
            dst[0] = 0;
            for (int j = 1; j < 2048; ++j)
                dst[j] = toInt16(-32767.0 + (j - 1) * 65534.0 / 2046.0);
            continue;
        }
        // Rising saw -(2/pi) sum sin(h phi)/h with Lanczos sigma factors against the ripple.
        std::vector<double> a(n + 1, 0.0), p(n + 1, 0.0);
        for (int h = 1; h <= n; ++h) {
            const double z = kPi * h / (n + 1);
            a[h] = 2.0 / (kPi * h) * std::sin(z) / z;
            p[h] = kPi;
        }
        const std::vector<double> x = synthesize(a, p);
        for (int j = 0; j < 2048; ++j)
            dst[j] = toInt16(x[j] * 32767.0);
        dst[0] = 0;
    }
    return out;
}

std::vector<int16_t> makeSquareTables()
{
    constexpr double kLevel = 14000.0;
    std::vector<int16_t> out(10 * 2048, 0);
    for (int o = 0; o < 10; ++o) {
        int16_t* dst = &out[static_cast<size_t>(o) * 2048];
        const int n = static_cast<int>(20000.0 / pitchHz(o * 1536));
        if (n >= 1023) {
            for (int j = 0; j < 2048; ++j)
                dst[j] = (j == 0 || j == 1024) ? 0 : static_cast<int16_t>(j < 1024 ? -kLevel : kLevel);
            continue;
        }
        std::vector<double> a(n + 1, 0.0), p(n + 1, 0.0);
        for (int h = 1; h <= n; h += 2) {
            a[h] = 4.0 / (kPi * h);
            p[h] = kPi;
        }
        const std::vector<double> x = synthesize(a, p);
        for (int j = 0; j < 2048; ++j)
            dst[j] = toInt16(x[j] * kLevel);
        dst[0] = dst[1024] = 0;
    }
    return out;
}

std::vector<float> makeStepResidual()
{
    constexpr int kTaps = 32, kOver = 128, kLen = kTaps * kOver, kFft = 16384;
    // Blackman-windowed sinc at 0.9 of the Nyquist frequency, centred in the 32 taps.
    std::vector<cplx> h(kFft, cplx(0.0, 0.0));
    for (int i = 0; i < kLen; ++i) {
        const double t = (i - kLen / 2) / static_cast<double>(kOver) * 0.9;
        const double s = (t == 0.0) ? 1.0 : std::sin(kPi * t) / (kPi * t);
        const double u = static_cast<double>(i) / (kLen - 1);
        const double win = 0.42 - 0.5 * std::cos(2.0 * kPi * u) + 0.08 * std::cos(4.0 * kPi * u);
        h[i] = cplx(s * win, 0.0);
    }
    // Minimum phase through the real cepstrum.
    fft(h, false);
    for (cplx& c : h)
        c = cplx(std::log(std::max(std::abs(c), 1e-12)), 0.0);
    fft(h, true);
    for (cplx& c : h)
        c /= static_cast<double>(kFft);
    for (int i = 1; i < kFft / 2; ++i)
        h[i] *= 2.0;
    for (int i = kFft / 2 + 1; i < kFft; ++i)
        h[i] = 0.0;
    fft(h, false);
    for (cplx& c : h)
        c = std::exp(c);
    fft(h, true);
    // Integrated into a step that starts at exactly 0 and ends at exactly 1.
    std::vector<double> B(kLen + 1, 1.0);
    double acc = 0.0;
    for (int i = 0; i < kLen; ++i) {
        acc += h[i].real() / kFft;
        B[i] = acc;
    }
    const double b0 = B[0], end = B[kLen - 1];
    for (int i = 0; i < kLen; ++i)
        B[i] = (B[i] - b0) / (end - b0);
    B[kLen] = 1.0;
    std::vector<float> out(129 * kTaps);
    for (int r = 0; r <= 128; ++r)
        for (int k = 0; k < kTaps; ++k) {
            const int idx = k * kOver + r;
            out[r * kTaps + k] = static_cast<float>(idx < kLen ? 1.0 - B[idx] : 0.0);
        }
    return out;
}

} // namespace sarndata
