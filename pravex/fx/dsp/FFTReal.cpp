/*
 * Computes a real-input FFT and its inverse by running a complex transform on an internal work
 * buffer. The constructor prepares the bit-reversal map and the cosine and sine tables. Forward
 * and Inverse load the work buffer through that map, call Transform, which expects this order, and
 * copy the result out. Since the buffer is shared, calls on one object must not overlap.
 */
#include "pravex/fx/dsp/FFTReal.h"

#include <cassert>
#include <cmath>

namespace {
constexpr int kMaxBits = 24;
}

FFTReal::FFTReal(double length)
{
    // The range test comes first so that the logarithm and the shift only see usable values. The
    // exponent is then rounded and checked: 1000 rounds to 10 bits, but 1024 differs from 1000, so
    // it is rejected.
    bool valid = std::isfinite(length) && length >= 1.0 && length <= double(1 << kMaxBits);
    int bits = 0;
    if (valid) {
        bits = int(std::floor(std::log(length) / std::log(2.0) + 0.5));
        valid = double(1L << bits) == length;
    }
    assert(valid && "(1L << _nbr_bits) == length");
    // m_length stays 0 here, which is what IsValid tests.
    if (!valid)
        return;

    m_bits = bits;
    m_length = 1 << bits;
    const int n = m_length;
    m_bitReversal.resize(n);
    // Reverses the low bits of the index: for N = 8, 1 (001) maps to 4 (100) and 3 (011) to 6
    // (110).
    for (int i = 0; i < n; ++i) {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            r |= ((i >> b) & 1) << (bits - 1 - b);
        m_bitReversal[i] = r;
    }
    const double pi = 4.0 * std::atan(1.0);
    // N = 1 would give an empty table, so one entry is kept.
    m_cos.resize(n / 2 > 0 ? n / 2 : 1);
    m_sin.resize(m_cos.size());
    for (size_t i = 0; i < m_cos.size(); ++i) {
        const double angle = 2.0 * pi * double(i) / double(n);
        m_cos[i] = float(std::cos(angle));
        m_sin[i] = float(std::sin(angle));
    }
    m_re.resize(n);
    m_im.resize(n);
}

// In-place complex FFT of the work buffer (already in bit-reversed order). The forward transform
// uses e^(-i...), the inverse e^(+i...), unscaled.
void FFTReal::Transform(bool inverse)
{
    const int n = m_length;
    const float sign = inverse ? 1.f : -1.f;
    for (int size = 2; size <= n; size <<= 1) {
        const int half = size >> 1;
        // The tables hold angles for the full length, so smaller blocks step through them: N = 8
        // with size 4 uses entries 0 and 2.
        const int stride = n / size;
        for (int startIndex = 0; startIndex < n; startIndex += size) {
            for (int j = 0; j < half; ++j) {
                const float wr = m_cos[j * stride];
                const float wi = sign * m_sin[j * stride];
                const int a = startIndex + j;
                const int b = a + half;
                const float tr = m_re[b] * wr - m_im[b] * wi;
                const float ti = m_re[b] * wi + m_im[b] * wr;
                // Element b is written first because both results need the old value at a.
                m_re[b] = m_re[a] - tr;
                m_im[b] = m_im[a] - ti;
                m_re[a] += tr;
                m_im[a] += ti;
            }
        }
    }
}

void FFTReal::Forward(float* f, const float* x)
{
    if (!IsValid())
        return;
    const int n = m_length;
    for (int i = 0; i < n; ++i) {
        m_re[m_bitReversal[i]] = x[i];
        m_im[m_bitReversal[i]] = 0.f;
    }
    Transform(false);
    if (n == 1) {
        f[0] = m_re[0];
        return;
    }
    const int h = n / 2;
    f[0] = m_re[0];
    f[h] = m_re[h];
    // Real input makes the upper half of the spectrum the conjugate of the lower, so bins 1 to N/2
    // - 1 suffice. For N = 8, f[5..7] hold the negated imaginary parts of bins 1 to 3.
    for (int k = 1; k < h; ++k) {
        f[k] = m_re[k];
        f[h + k] = -m_im[k];
    }
}

void FFTReal::Inverse(const float* f, float* x)
{
    if (!IsValid())
        return;
    const int n = m_length;
    if (n == 1) {
        x[0] = f[0];
        return;
    }
    const int h = n / 2;
    // Full Hermitian spectrum: X_k = f_k - i*f_(h+k), X_(n-k) = conj(X_k).
    auto put = [&](int k, float re, float im) {
        m_re[m_bitReversal[k]] = re;
        m_im[m_bitReversal[k]] = im;
    };
    // Bins 0 and N/2 are purely real for a real signal, so they have no imaginary slot in f.
    put(0, f[0], 0.f);
    put(h, f[h], 0.f);
    for (int k = 1; k < h; ++k) {
        put(k, f[k], -f[h + k]);
        put(n - k, f[k], f[h + k]);
    }
    Transform(true);
    for (int i = 0; i < n; ++i)
        x[i] = m_re[i];
}

void FFTReal::Rescale(float* x) const
{
    if (!IsValid())
        return;
    // Forward followed by Inverse yields N times the input, and this factor undoes that.
    const float mul = 1.f / float(m_length);
    for (int i = 0; i < m_length; ++i)
        x[i] *= mul;
}
