// The radix-2 real-valued transform of Sorensen, Jones, Heideman and Burrus (1987), with the sines
// and cosines computed per butterfly group (no twiddle table).
#include "sulvex/effect/dsp/RealFFT.h"

#include <cmath>
#include <utility>

namespace DSP {
namespace Analyse {
namespace FFT {

// Reorders the samples by bit-reversed index, then merges neighbouring half-length spectra in
// place, doubling the block each pass.
void realfft_radix2(float* data, long n) {
    if (!data || n < 2 || (n & (n - 1)) != 0) return;

    // Bit-reversal permutation.
    long j = 0;
    // Adds one to j from its top bit down: for n = 8, j runs 0, 4, 2, 6, 1, 5, 3, 7. Stopping
    // before n - 1 matters, since at j = n - 1 the inner loop would reach k = 0 and never end.
    for (long i = 0; i < n - 1; ++i) {
        if (i < j) std::swap(data[i], data[j]);
        long k = n / 2;
        while (k <= j) {
            j -= k;
            k /= 2;
        }
        j += k;
    }

    // Length-two butterflies.
    for (long i = 0; i < n; i += 2) {
        const float t = data[i];
        data[i] = t + data[i + 1];
        data[i + 1] = t - data[i + 1];
    }

    long q = 1, h = 1;
    // For n = 8 the passes have m = 4, then 8; n = 2 needs none.
    for (long k = n; k > 2; k /= 2) {
        q = h;
        h = 2 * q;
        const long m = 2 * h;
        const float e = static_cast<float>(2.0 * M_PI / static_cast<double>(m));
        for (long i = 0; i < n; i += m) {
            float t = data[i];
            data[i] = t + data[i + h];
            data[i + h] = t - data[i + h];
            // At a quarter turn the twiddle is -i, so the odd half's real value becomes a negated
            // imaginary part.
            data[i + q + h] = -data[i + q + h];
            float a = e;
            for (long jj = 1; jj < q; ++jj) {
                const long i1 = i + jj, i2 = i - jj + h, i3 = i1 + h, i4 = i - jj + m;
                const float cc = std::cos(a);
                const float ss = std::sin(a);
                a += e;
                const float t1 = data[i3] * cc + data[i4] * ss;
                const float t2 = data[i3] * ss - data[i4] * cc;
                // This order reads data[i2] and data[i1] before they are overwritten.
                data[i4] = data[i2] - t2;
                data[i3] = -data[i2] - t2;
                data[i2] = data[i1] - t1;
                data[i1] = data[i1] + t1;
            }
        }
    }

    const float scale = 1.0f / static_cast<float>(n);
    for (long i = 0; i < n; ++i) data[i] *= scale;
}

}  // namespace FFT
}  // namespace Analyse
}  // namespace DSP
