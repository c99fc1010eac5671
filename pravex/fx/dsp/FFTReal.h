// Real-input FFT of power-of-two length N with a packed spectrum:
//   f[0] = Re X0, f[k] = Re Xk (1 <= k < N/2), f[N/2] = Re X(N/2), f[N/2 + k] = -Im Xk,
// so sin(2*pi*k*n/N) gives +N/2 at index N/2 + k and cos(...) gives +N/2 at index k.
// Inverse() is unscaled (N times the inverse transform); Rescale() divides by N.
// Computed as a complex radix-2 decimation-in-time transform on a work buffer made in the
// constructor; nothing allocates per transform. One object serves one transform at a time.
#pragma once

#include <vector>

class FFTReal {
public:
    // length must be a power of two (1, 2, 4, ...). Any other length fails a debug assertion; a
    // release build makes an object whose transforms leave their output untouched.
    explicit FFTReal(double length);
    ~FFTReal() = default;

    FFTReal(const FFTReal&) = delete;
    FFTReal& operator=(const FFTReal&) = delete;

    // f and x are N floats each and must be different arrays.
    void Forward(float* f, const float* x);
    void Inverse(const float* f, float* x);
    void Rescale(float* x) const;

    int GetLength() const { return m_length; }
    bool IsValid() const { return m_length > 0; }

private:
    void Transform(bool inverse);

    std::vector<int> m_bitReversal;
    std::vector<float> m_cos;  // cos(2*pi*i/N), i < N/2
    std::vector<float> m_sin;  // sin(2*pi*i/N), i < N/2
    std::vector<float> m_re;   // work buffer
    std::vector<float> m_im;
    int m_length = 0;
    int m_bits = 0;
};
