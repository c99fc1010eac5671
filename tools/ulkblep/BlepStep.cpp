// Construction of the minimum-phase band-limited step (the "minBLEP" method of Brandt, 2001):
// 1. a Blackman-windowed sinc, 64 points a sample over kBlepZeroCrossings samples each side,
//    with its cut-off at kBlepCutoff times the base rate's Nyquist frequency;
// 2. its real cepstrum, folded onto positive quefrencies, gives the minimum-phase impulse;
// 3. the running sum of that impulse, normalised to end at 1, is the step;
// 4. the remaining ripple is tapered away with a half cosine so that the step is exactly 1.0
//    from kBlepSettledEntry on.
#include "tools/ulkblep/BlepStep.h"

#include <array>
#include <cmath>
#include <complex>
#include <vector>

namespace ulk {

namespace {

using Complex = std::complex<double>;

void fft(std::vector<Complex>& a, bool inverse) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const double angle = 2.0 * M_PI / static_cast<double>(len) * (inverse ? 1.0 : -1.0);
    const Complex wLen(std::cos(angle), std::sin(angle));
    for (size_t i = 0; i < n; i += len) {
      Complex w(1.0);
      for (size_t j = 0; j < len / 2; ++j) {
        const Complex u = a[i + j];
        const Complex v = a[i + j + len / 2] * w;
        a[i + j] = u + v;
        a[i + j + len / 2] = u - v;
        w *= wLen;
      }
    }
  }
  if (inverse) {
    for (Complex& x : a) x /= static_cast<double>(n);
  }
}

}  // namespace

std::array<float, kBlepTableSize> makeBlepStep() {
  const int points = 2 * kBlepZeroCrossings * kBlepOversampling + 1;
  const size_t fftSize = size_t{1} << kBlepFftLog2;
  std::vector<Complex> a(fftSize, Complex(0.0));

  // 1. Windowed sinc.
  for (int i = 0; i < points; ++i) {
    const double t = -kBlepZeroCrossings + i * 2.0 * kBlepZeroCrossings / (points - 1);
    const double x = t * kBlepCutoff;
    const double sinc = x == 0.0 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
    const double phase = 2.0 * M_PI * i / (points - 1);
    const double window = 0.42 - 0.5 * std::cos(phase) + 0.08 * std::cos(2.0 * phase);
    a[i] = sinc * window;
  }

  // 2. Real cepstrum, folded, back to a minimum-phase spectrum and impulse.
  fft(a, false);
  for (Complex& x : a) x = std::log(std::max(std::abs(x), 1e-12));
  fft(a, true);
  for (size_t i = 1; i < fftSize / 2; ++i) a[i] *= 2.0;
  for (size_t i = fftSize / 2 + 1; i < fftSize; ++i) a[i] = 0.0;
  fft(a, false);
  for (Complex& x : a) x = std::exp(x);
  fft(a, true);

  // 3. Running sum, normalised by the impulse's total.
  double total = 0.0;
  for (int i = 0; i < points; ++i) total += a[i].real();
  std::array<double, kBlepTableSize> step{};
  double sum = 0.0;
  for (int i = 0; i < kBlepTableSize; ++i) {
    if (i < points) sum += a[i].real();
    step[i] = sum / total;
  }

  // 4. Taper the ripple to exactly 1.
  std::array<float, kBlepTableSize> table{};
  for (int i = 0; i < kBlepTableSize; ++i) {
    double v = step[i];
    if (i >= kBlepSettledEntry) {
      v = 1.0;
    } else if (i >= kBlepTaperStart) {
      const double x = static_cast<double>(i - kBlepTaperStart) / (kBlepSettledEntry - kBlepTaperStart);
      v = 1.0 + (v - 1.0) * 0.5 * (1.0 + std::cos(M_PI * x));
    }
    table[i] = static_cast<float>(v);
  }
  return table;
}

}  // namespace ulk
