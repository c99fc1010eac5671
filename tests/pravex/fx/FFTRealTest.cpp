/*
 * Checks a real-input FFT against a directly summed DFT, against single waves and through a round
 * trip. A spectrum is packed into n floats: cosine sums at indices 0 to n/2, then sine sums for
 * the partials strictly between. Forward writes its first argument from its second, while Inverse
 * reads its first and writes its second, and Rescale must follow to get the input back.
 */
#include "pravex/fx/dsp/FFTReal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The packed spectrum by the definition, in double.
std::vector<double> NaivePacked(const std::vector<float>& x)
{
    const int n = int(x.size());
    std::vector<double> f(size_t(n), 0.0);
    const int h = n / 2;
    for (int k = 0; k <= h && k < n; ++k) {
        double re = 0.0, im = 0.0;
        for (int i = 0; i < n; ++i) {
            re += x[size_t(i)] * std::cos(2.0 * kPi * k * i / n);
            im += x[size_t(i)] * std::sin(2.0 * kPi * k * i / n);
        }
        f[size_t(k)] = re;
        // For even n, partials 0 and n/2 have no sine part, so h + 1 cosines and h - 1 sines fill
        // exactly n slots.
        if (k > 0 && k < h)
            f[size_t(h + k)] = im;
    }
    return f;
}

std::vector<float> Noise(int n, uint32_t seed)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (auto& v : x) {
        // Unsigned overflow wraps; dropping the low 8 bits leaves 24, which map to [-1, 1) without
        // rounding.
        seed = seed * 1664525u + 1013904223u;
        v = float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 23);
    }
    return x;
}

class FFTRealLengths : public ::testing::TestWithParam<int> {};

TEST_P(FFTRealLengths, ForwardMatchesTheNaiveDftAndRoundTrips)
{
    const int n = GetParam();
    FFTReal fft(n);
    ASSERT_EQ(fft.GetLength(), n);
    const auto x = Noise(n, uint32_t(n));
    std::vector<float> f(static_cast<size_t>(n)), y(static_cast<size_t>(n));
    fft.Forward(f.data(), x.data());
    const auto ref = NaivePacked(x);
    // Rounding error grows with the number of terms: n = 1024 allows about 0.0102.
    const double tol = 1e-5 * n + 1e-6;
    for (int k = 0; k < n; ++k)
        EXPECT_NEAR(f[size_t(k)], ref[size_t(k)], tol) << "n " << n << " index " << k;
    fft.Inverse(f.data(), y.data());
    fft.Rescale(y.data());
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(y[size_t(i)], x[size_t(i)], 1e-5) << "n " << n << " sample " << i;
}

// Lengths 1 and 2 have no sine slots; 4 is the first with one, at index 3.
INSTANTIATE_TEST_SUITE_P(Lengths, FFTRealLengths, ::testing::Values(1, 2, 4, 8, 16, 256, 1024));

TEST(FFTReal, SineAndCosineLandAtTheirPackedIndices)
{
    const int n = 256;
    FFTReal fft(n);
    std::vector<float> s(n), c(n), f(n);
    for (int i = 0; i < n; ++i) {
        s[size_t(i)] = float(std::sin(2.0 * kPi * 3 * i / n));
        c[size_t(i)] = float(std::cos(2.0 * kPi * 3 * i / n));
    }
    fft.Forward(f.data(), s.data());
    // The sine of partial 3 sits at n/2 + 3 = 131, and a unit wave sums to n/2 = 128.
    for (int k = 0; k < n; ++k)
        EXPECT_NEAR(f[size_t(k)], k == 131 ? 128.f : 0.f, 1e-3f) << "sine, index " << k;
    fft.Forward(f.data(), c.data());
    for (int k = 0; k < n; ++k)
        EXPECT_NEAR(f[size_t(k)], k == 3 ? 128.f : 0.f, 1e-3f) << "cosine, index " << k;
}

TEST(FFTReal, InverseOfOnePartialIsTwiceItsWave)
{
    const int n = 64;
    FFTReal fft(n);
    struct Case {
        int index;
        bool sine;
    };
    for (const Case c : {Case{3, false}, Case{n / 2 + 3, true}}) {
        std::vector<float> f(n, 0.f), x(n);
        f[size_t(c.index)] = 1.f;
        fft.Inverse(f.data(), x.data());
        for (int i = 0; i < n; ++i) {
            const double a = 2.0 * kPi * 3 * i / n;
            // A lone partial stands for itself and its mirror at n - 3, hence amplitude 2 before
            // any rescaling.
            EXPECT_NEAR(x[size_t(i)], 2.0 * (c.sine ? std::sin(a) : std::cos(a)), 1e-5);
        }
    }
}

TEST(FFTReal, NonPowerOfTwoLengthIsRefused)
{
#ifndef NDEBUG
    EXPECT_DEATH({ FFTReal fft(100.0); }, "");
#else
    // Without asserts the object is built but reports itself invalid, and Forward must leave the
    // output alone, so four-element buffers do for each length.
    for (double length : {100.0, 0.0, -4.0, double(NAN), 3.0}) {
        FFTReal fft(length);
        EXPECT_FALSE(fft.IsValid());
        std::vector<float> f(4, 7.f), x(4, 1.f);
        fft.Forward(f.data(), x.data());
        EXPECT_EQ(f[0], 7.f) << "output untouched";
    }
#endif
}

}  // namespace
