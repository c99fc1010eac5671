/*
 * Tests the in-place real transform against a slow direct sum, against signals whose spectrum is
 * known by hand, and with lengths it must refuse. Results are scaled by 1/n and packed into the n
 * input floats, so expected values are given by packed index and not by frequency alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "sulvex/effect/dsp/RealFFT.h"

using DSP::Analyse::FFT::realfft_radix2;

namespace {
// Reference: X_k = (1/n) sum x[t] e^(-2 pi i k t / n), packed as the transform packs it.
std::vector<double> naiveDft(const std::vector<float>& x) {
    const size_t n = x.size();
    std::vector<double> out(n, 0.0);
    for (size_t k = 0; k <= n / 2; ++k) {
        double re = 0.0, im = 0.0;
        for (size_t t = 0; t < n; ++t) {
            const double a = -2.0 * M_PI * double(k) * double(t) / double(n);
            re += x[t] * std::cos(a);
            im += x[t] * std::sin(a);
        }
        out[k] = re / double(n);
        // Real parts go up from index 0 to n/2 and imaginary parts come down from the end: for n =
        // 8, bin 1 has its imaginary part at index 7 and bin 3 at index 5. Bins 0 and n/2 have
        // none for real input, which is why everything fits in n values.
        if (k > 0 && k < n / 2) out[n - k] = im / double(n);
    }
    return out;
}
}  // namespace

TEST(RealFFT, MatchesNaiveDftForRandomInput) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> dist(-1.f, 1.f);
    for (long n : {2L, 4L, 8L, 16L, 64L, 256L, 2048L}) {
        std::vector<float> x(n);
        for (float& v : x) v = dist(rng);
        const std::vector<double> want = naiveDft(x);
        std::vector<float> got = x;
        realfft_radix2(got.data(), n);
        for (long i = 0; i < n; ++i) EXPECT_NEAR(got[i], want[i], 2e-6) << "n=" << n << " index " << i;
    }
}

TEST(RealFFT, LengthTwoIsHalfSumAndHalfDifference) {
    float d[2] = {3.f, 1.f};
    realfft_radix2(d, 2);
    EXPECT_FLOAT_EQ(d[0], 2.f);
    EXPECT_FLOAT_EQ(d[1], 1.f);
}

TEST(RealFFT, ConstantAlternatingAndSingleTones) {
    const long n = 16;
    struct Case {
        const char* what;
        double (*signal)(int t);
        // Index in the packed output. A cosine in bin 3 shows at 3, a sine at 16 - 3 = 13, and
        // both have size 0.5 because a real tone is shared with its mirror bin. The constant and
        // the alternating signal have no mirror and keep their full 0.7.
        int bin;
        float value;
    } cases[] = {
        {"constant 0.7", [](int) { return 0.7; }, 0, 0.7f},
        {"alternating 0.7", [](int t) { return (t % 2) ? -0.7 : 0.7; }, 8, 0.7f},
        {"cos bin 3", [](int t) { return std::cos(2 * M_PI * 3 * t / 16.0); }, 3, 0.5f},
        {"sin bin 3", [](int t) { return std::sin(2 * M_PI * 3 * t / 16.0); }, 13, -0.5f},
    };
    for (const Case& c : cases) {
        std::vector<float> d(n);
        for (int t = 0; t < n; ++t) d[t] = float(c.signal(t));
        realfft_radix2(d.data(), n);
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(d[i], i == c.bin ? c.value : 0.f, 1e-6) << c.what << " index " << i;
    }
}

TEST(RealFFT, LengthsThatAreNotPowersOfTwoLeaveDataUntouched) {
    for (long n : {-4L, 0L, 1L, 3L, 6L, 12L, 1000L}) {
        // The vector is longer than the largest length tried, so a stray write within the first
        // 1000 floats shows up in the comparison.
        std::vector<float> d(1024);
        for (size_t i = 0; i < d.size(); ++i) d[i] = float(i) * 0.5f;
        const std::vector<float> before = d;
        realfft_radix2(d.data(), n);
        EXPECT_EQ(d, before) << "n=" << n;
    }
}
