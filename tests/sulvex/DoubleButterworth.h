// A reference filter for measuring the effect's output: a Butterworth low- or high-pass of order
// 2 * sections, as second-order sections (the cookbook's filter at each section's Q), run in
// double precision one section after the other over the whole signal.
#pragma once

#include <cmath>
#include <vector>

namespace sulvex_test {

enum class Pass { Low, High };

inline std::vector<double> doubleButterworth(std::vector<double> x, Pass pass, double hz, double rate, int sections)
{
    const double w0 = 2.0 * M_PI * hz / rate;
    const double c = std::cos(w0);
    for (int k = 0; k < sections; ++k) {
        const double q = 1.0 / (2.0 * std::cos(M_PI * (2.0 * k + 1.0) / (4.0 * sections)));
        const double alpha = std::sin(w0) / (2.0 * q), a0 = 1.0 + alpha;
        const double b0 = (pass == Pass::Low ? 1.0 - c : 1.0 + c) / 2.0 / a0;
        const double b1 = (pass == Pass::Low ? 1.0 - c : -(1.0 + c)) / a0;
        const double a1 = -2.0 * c / a0, a2 = (1.0 - alpha) / a0;
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        for (double& v : x) {
            const double y = b0 * v + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = y;
            v = y;
        }
    }
    return x;
}

}  // namespace sulvex_test
