// Signal measurements shared by UlkPoly's engine and plug-in tests: levels, peaks, finiteness,
// pitch from zero crossings and the level at one frequency.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace ulk::test {

inline double rms(const std::vector<float>& x, size_t from = 0, size_t to = 0) {
  if (to == 0 || to > x.size()) to = x.size();
  double s = 0;
  for (size_t i = from; i < to; ++i) s += double(x[i]) * x[i];
  return to > from ? std::sqrt(s / double(to - from)) : 0.0;
}

inline double peak(const std::vector<float>& x, size_t from = 0, size_t to = 0) {
  if (to == 0 || to > x.size()) to = x.size();
  double m = 0;
  for (size_t i = from; i < to; ++i) m = std::max(m, double(std::fabs(x[i])));
  return m;
}

inline bool allFinite(const std::vector<float>& x) {
  for (float v : x) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// Frequency from the mean distance of upward zero crossings (interpolated), after removing the
// mean unless asked not to.
inline double zeroCrossingFrequency(const std::vector<float>& x, size_t from, size_t to, double rate,
                                    bool removeMean = true) {
  double mean = 0;
  if (removeMean) {
    for (size_t i = from; i < to; ++i) mean += x[i];
    mean /= double(to - from);
  }
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = from + 1; i < to; ++i) {
    const double a = x[i - 1] - mean, b = x[i] - mean;
    if (a < 0 && b >= 0) {
      const double t = double(i - 1) + a / (a - b);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  return rate * (crossings - 1) / (last - first);
}

// Magnitude of the signal at one frequency (Goertzel over a Hann window), normalised so that
// a sine of amplitude A reads about A.
inline double levelAt(const std::vector<float>& x, size_t from, size_t to, double freq, double rate) {
  const size_t n = to - from;
  const double w = 2.0 * M_PI * freq / rate;
  double re = 0, im = 0, windowSum = 0;
  for (size_t i = 0; i < n; ++i) {
    const double h = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(n - 1));
    re += h * x[from + i] * std::cos(w * double(i));
    im -= h * x[from + i] * std::sin(w * double(i));
    windowSum += h;
  }
  return 2.0 * std::sqrt(re * re + im * im) / windowSum;
}

}  // namespace ulk::test
