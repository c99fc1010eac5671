// The effect at its defaults through both interfaces adds nothing of its own below the band: a
// 2 kHz sine comes out with no low-frequency residue, measured through a steep low-pass run in
// double precision here.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ShellRig.h"
#include "sulvex/DoubleButterworth.h"
#include "host/lib/AudioBuffer.h"
#include "host/lib/RenderCommand.h"
#include "host/lib/Signal.h"

namespace {

using namespace sulvex_test;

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
        const std::vector<double> low =
            doubleButterworth(std::vector<double>(out.begin(), out.end()), Pass::Low, 50.0, kRate, 8);
        const double below = rms(low, from);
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
