// In-place forward real FFT, radix 2, single precision (the spectrum of the editor's display).
#pragma once

namespace DSP {
namespace Analyse {
namespace FFT {

// Transforms n real samples in place, scaled by 1/n. Afterwards data[0] = Re X0, data[k] = Re Xk
// for k = 1..n/2-1, data[n/2] = Re X(n/2), and data[n-k] = Im Xk for k = 1..n/2-1. An n below 2 or
// not a power of two leaves the data untouched.
void realfft_radix2(float* data, long n);

}  // namespace FFT
}  // namespace Analyse
}  // namespace DSP
