// Level measurement for filter tests: feed a unit sine through a processor and read the
// amplitude of the output at the sine's frequency once the transient has died away.
#pragma once

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

namespace filtertest {

constexpr double kPi = 3.14159265358979323846;

// process(buffer, frames) filters the buffer in place.
using MonoProcess = std::function<void(float* buffer, int frames)>;

// Runs settleSeconds of the sine, then measures over a window of whole periods and returns the
// output amplitude (the input amplitude is 1).
inline double measureAmplitude(const MonoProcess& process, double frequency, double sampleRate,
                               double settleSeconds = 0.5)
{
    const int settle = static_cast<int>(settleSeconds * sampleRate);
    const double periods = std::max(20.0, std::ceil(frequency * 0.2));
    const int window = static_cast<int>(std::lround(periods * sampleRate / frequency));
    const int total = settle + window;
    std::vector<float> buffer(static_cast<size_t>(total));
    const double w = 2.0 * kPi * frequency / sampleRate;
    for (int n = 0; n < total; ++n)
        buffer[static_cast<size_t>(n)] = static_cast<float>(std::sin(w * n));
    const int block = 512;
    for (int start = 0; start < total; start += block)
        process(buffer.data() + start, std::min(block, total - start));
    std::complex<double> acc = 0.0;
    for (int n = settle; n < total; ++n)
        acc += static_cast<double>(buffer[static_cast<size_t>(n)]) *
               std::complex<double>(std::cos(w * n), -std::sin(w * n));
    return 2.0 * std::abs(acc) / window;
}

inline double toDb(double magnitude) { return 20.0 * std::log10(magnitude); }

// Chebychev polynomial of the first kind, valid for any real x.
inline double chebyshevT(int n, double x)
{
    if (std::fabs(x) <= 1.0)
        return std::cos(n * std::acos(x));
    const double v = std::cosh(n * std::acosh(std::fabs(x)));
    return (x < 0.0 && (n % 2) != 0) ? -v : v;
}

} // namespace filtertest
