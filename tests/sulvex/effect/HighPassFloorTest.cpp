// The high-pass section at its floor (its default cutoff) with resonance: the high-pass peak then
// sits at 5 Hz, where its recursion needs more than single precision. The chain's response from
// 10 Hz up must stay within 1 dB of the design's at 44.1, 96 and 192 kHz, and every recursion
// it runs must keep its poles inside the unit circle.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "EffectRig.h"
#include "sulvex/effect/SulvexParameters.h"
#include "sulvex/effect/dsp/BiquadCascade.h"

namespace {

using sulvex_test::EffectRig;
using sulvex_test::butterworthTwiceDb;
using sulvex_test::componentDb;

// Even numbers of hertz: a half-second window holds whole cycles of each, so the tones measure
// apart.
const double kTones[] = {10, 12, 16, 20, 30, 50, 100, 300, 1000, 3000, 10000};
constexpr float kToneAmplitude = 0.02f;

// The design of the chain at these settings, in dB at f: the peak (the cookbook's peaking
// prototype in bandwidth mode at 5 Hz, 0.35 x 24 dB x resonance, through the bilinear transform),
// the high-pass at 10 Hz and the low-pass at 22 kHz (Butterworth of order 2 run twice).
double designDb(double f, double rate, float resonance, float width) {
    const double fs = std::trunc(rate);
    const double w0 = 2.0 * M_PI * 5.0 / fs;
    const double invQ = 2.0 * std::sinh(std::log(2.0) / 2.0 * width * w0 / std::sin(w0));
    const double A = std::pow(10.0, 0.35 * 24.0 * resonance / 40.0);
    const double omega = std::tan(M_PI * f / fs) / std::tan(M_PI * 5.0 / fs);
    const std::complex<double> s(0.0, omega);
    const double peak = std::abs((s * s + s * (A * invQ) + 1.0) / (s * s + s * (invQ / A) + 1.0));
    const double warp = std::tan(M_PI * f / rate);
    return 20.0 * std::log10(peak) + butterworthTwiceDb(2, std::tan(M_PI * 10.0 / rate) / warp) +
           butterworthTwiceDb(2, warp / std::tan(M_PI * 22000.0 / rate));
}

// Largest pole magnitude of 1 + a1 z^-1 + a2 z^-2.
double largestPole(double a1, double a2) {
    const std::complex<long double> d =
        std::sqrt(std::complex<long double>(static_cast<long double>(a1) * a1 - 4.0L * a2, 0.0L));
    const std::complex<long double> p = (-static_cast<long double>(a1) + d) / 2.0L;
    const std::complex<long double> q = (-static_cast<long double>(a1) - d) / 2.0L;
    return static_cast<double>(std::max(std::abs(p), std::abs(q)));
}

double largestPole(const iir::BiquadCascade& c) {
    double largest = 0.0;
    for (int s = 0; s < c.getNumStages(); ++s) largest = std::max(largest, largestPole(c.a1()[s], c.a2()[s]));
    return largest;
}

TEST(HighPassFloor, ResponseFollowsTheDesignAndPolesStayInside) {
    struct Case {
        float resonance, width;
    };
    // Resonance as the host sends it (0 to 1), and the width in octaves.
    const Case cases[] = {{0.f, 1.f},    {0.1f, 1.f},   {0.2f, 1.f},  {0.25f, 1.f},  {0.3f, 1.f},
                          {0.4f, 1.f},   {0.5f, 1.f},   {0.6f, 1.f},  {0.7f, 1.f},   {0.75f, 1.f},
                          {0.8f, 1.f},   {0.9f, 1.f},   {1.f, 1.f},   {0.25f, 0.54f}, {0.5f, 0.54f},
                          {1.f, 0.54f},  {0.25f, 1.5f}, {0.5f, 1.5f}, {1.f, 1.5f}};
    for (const float rate : {44100.f, 96000.f, 192000.f}) {
        for (const Case& c : cases) {
            const std::string name = std::to_string(static_cast<int>(rate)) + " Hz, resonance " +
                                     std::to_string(c.resonance) + ", width " + std::to_string(c.width);
            EffectRig rig(rate);
            rig.param(Sulvex::kHighPassQ)->setValue_Normalized(c.resonance);
            rig.param(Sulvex::kHighPassQWidth)->setValue(c.width);
            const float resonance = rig.param(Sulvex::kHighPassQ)->getValue();
            // A second to settle, then half a second measured.
            const size_t n = static_cast<size_t>(1.5 * rate);
            std::vector<float> x(n);
            for (size_t i = 0; i < n; ++i) {
                double v = 0.0;
                int k = 0;
                for (const double f : kTones)
                    v += std::sin(2.0 * M_PI * f * static_cast<double>(i) / rate + 0.7 * k++);
                x[i] = kToneAmplitude * static_cast<float>(v);
            }
            std::vector<float> out = rig.process(x, x);
            out.resize(n);
            for (const double f : kTones) {
                const double measured = componentDb(out, static_cast<size_t>(rate / 2), f, rate, kToneAmplitude);
                EXPECT_NEAR(measured, designDb(f, rate, resonance, c.width), 1.0) << name << ", " << f << " Hz";
            }

            const Sulvex::CSulvex& fx = *rig.fx;
            for (const TEQFilter* peak : {&fx.highPassPeak(), &fx.lowPassPeak()}) {
                const TEQFilter::Recursion r = peak->recursion();
                EXPECT_LT(largestPole(r.a1, r.a2), 1.0) << name << (peak == &fx.highPassPeak() ? ", high" : ", low")
                                                        << "-pass peak";
            }
            for (const Arbel::ButtwerworthStereo* pair : {&fx.lowPassPair(), &fx.highPassPair()})
                for (const Arbel::Buttwerworth* f : {&pair->left, &pair->right}) {
                    EXPECT_LT(largestPole(f->firstCascade()), 1.0) << name;
                    EXPECT_LT(largestPole(f->secondCascade()), 1.0) << name;
                }
        }
    }
}

}  // namespace
