// The effect at its defaults through both interfaces adds nothing of its own below the band: a
// 2 kHz sine comes out with no low-frequency residue, measured through a steep low-pass run in
// double precision here.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ShellRig.h"
#include "host/lib/AudioBuffer.h"
#include "host/lib/RenderCommand.h"
#include "host/lib/Signal.h"

namespace {

using namespace sulvex_test;

// A Butterworth low-pass of order 2 * sections at hz, as second-order sections (the cookbook's
// low-pass at each section's Q), in double precision.
class DoubleLowPass {
public:
    DoubleLowPass(double hz, double rate, int sections) {
        const double w0 = 2.0 * M_PI * hz / rate;
        const double c = std::cos(w0);
        for (int k = 0; k < sections; ++k) {
            const double q = 1.0 / (2.0 * std::cos(M_PI * (2.0 * k + 1.0) / (4.0 * sections)));
            const double alpha = std::sin(w0) / (2.0 * q);
            const double a0 = 1.0 + alpha;
            stages_.push_back({(1.0 - c) / 2.0 / a0, (1.0 - c) / a0, (1.0 - c) / 2.0 / a0, -2.0 * c / a0,
                               (1.0 - alpha) / a0});
        }
    }
    std::vector<double> run(const std::vector<float>& in) {
        std::vector<double> x(in.begin(), in.end());
        for (Stage& s : stages_)
            for (double& v : x) {
                const double y = s.b0 * v + s.b1 * s.x1 + s.b2 * s.x2 - s.a1 * s.y1 - s.a2 * s.y2;
                s.x2 = s.x1;
                s.x1 = v;
                s.y2 = s.y1;
                s.y1 = y;
                v = y;
            }
        return x;
    }

private:
    struct Stage {
        double b0, b1, b2, a1, a2;
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    };
    std::vector<Stage> stages_;
};

double rms(const std::vector<double>& x, size_t from) {
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i) sum += x[i] * x[i];
    return std::sqrt(sum / static_cast<double>(x.size() - from));
}

// The output below 50 Hz relative to the input, over the last second of four of a 2 kHz sine at
// -12 dBFS rendered as the host's command does.
void expectNothingBelowFiftyHertz(host::Api api, const char* name) {
    constexpr double kRate = 44100.0;
    host::RenderOptions o;
    o.bundle = sulvexBundle();
    o.api = api;
    o.signal = "sine:2000";
    o.seconds = 4.0;
    const host::AudioBuffer rendered = host::runRender(o);
    const double amplitude = std::pow(10.0, host::kSignalLevelDb / 20.0);
    const size_t from = rendered.frames() - static_cast<size_t>(kRate);
    for (size_t c = 0; c < 2; ++c) {
        const std::vector<float>& out = rendered.channels[c];
        const double below = rms(DoubleLowPass(50.0, kRate, 8).run(out), from);
        EXPECT_LT(20.0 * std::log10(below / (amplitude / std::sqrt(2.0)) + 1e-300), -140.0) << name << " channel " << c;
        // The sine itself passes.
        EXPECT_NEAR(componentDb(out, static_cast<size_t>(kRate), 2000.0, kRate, amplitude), 0.0, 0.1) << name;
    }
}

TEST(QuietBelowTheBand, DefaultsAddNothingBelowFiftyHertzThroughVst) {
    expectNothingBelowFiftyHertz(host::Api::Vst2, "VST 2");
}

TEST(QuietBelowTheBand, DefaultsAddNothingBelowFiftyHertzThroughAu) {
    expectNothingBelowFiftyHertz(host::Api::AudioUnit, "AU");
}

}  // namespace
