// The pitch of a rendered low note, for the editor tests that play the keyboard.
#pragma once

#include <cstddef>
#include <vector>

namespace sarnedtest {

// The fundamental from the strongest autocorrelation between 20 and 45 Hz, interpolated.
inline double pitchHz(const std::vector<float>& x, double fs)
{
    const int lo = static_cast<int>(fs / 45.0), hi = static_cast<int>(fs / 20.0);
    std::vector<double> r(static_cast<size_t>(hi + 2), 0.0);
    const size_t n = x.size() - static_cast<size_t>(hi) - 2;
    for (int lag = lo - 1; lag <= hi + 1; ++lag)
        for (size_t i = 0; i < n; ++i)
            r[static_cast<size_t>(lag)] += static_cast<double>(x[i]) * x[i + static_cast<size_t>(lag)];
    int best = lo;
    for (int lag = lo; lag <= hi; ++lag)
        if (r[static_cast<size_t>(lag)] > r[static_cast<size_t>(best)])
            best = lag;
    const double a = r[static_cast<size_t>(best - 1)], b = r[static_cast<size_t>(best)], c = r[static_cast<size_t>(best + 1)];
    const double d = a - 2.0 * b + c;
    const double shift = d != 0.0 ? 0.5 * (a - c) / d : 0.0;
    return fs / (best + shift);
}

} // namespace sarnedtest
