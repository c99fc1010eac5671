// A high-pass cutoff glided down to its floor ends where a loaded state puts it: with the steep
// slope and full resonance, automation from 100 Hz to the floor, then the state saved after the
// render loaded into a new instance with the same input. Once the glide has long ended the two
// renders are the same filter on the same input, through both interfaces, at 44.1 and 192 kHz.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

#include "ShellRig.h"
#include "host/lib/AudioBuffer.h"
#include "host/lib/RenderCommand.h"

namespace {

using namespace sulvex_test;

// The largest difference of the last half second in dB below the largest sample of either render.
double tailDifferenceDb(const host::AudioBuffer& a, const host::AudioBuffer& b, double rate) {
    EXPECT_EQ(a.frames(), b.frames());
    const size_t n = std::min(a.frames(), b.frames());
    const size_t from = n - static_cast<size_t>(0.5 * rate);
    double peak = 0.0, difference = 0.0;
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < n; ++i) {
            peak = std::max({peak, std::fabs(double(a.channels[c][i])), std::fabs(double(b.channels[c][i]))});
            if (i >= from) difference = std::max(difference, std::fabs(double(a.channels[c][i]) - b.channels[c][i]));
        }
    EXPECT_GT(peak, 0.0);
    return 20.0 * std::log10(difference / peak + 1e-300);
}

TEST(SulvexFloorGlide, AHighPassGlidedToItsFloorSoundsAsTheLoadedState) {
    const std::string dir = std::string(PLUGINS_BINARY_DIR) + "/tests/sulvex/shells/";
    const std::string automation = dir + "floor-glide.automation";
    for (const host::Api api : {host::Api::Vst2, host::Api::AudioUnit})
        for (const double rate : {44100.0, 192000.0}) {
            const std::string name = std::string(host::apiName(api)) + " at " + std::to_string(int(rate)) + " Hz";
            // 100 Hz from the start, the floor from the second half-second on.
            std::ofstream(automation) << "0 5 " << highPassHz(100.f) << "\n"
                                      << int64_t(0.5 * rate) << " 5 0\n";
            const std::string state = dir + "floor-glide-" + host::apiName(api) + "-" + std::to_string(int(rate)) + ".state";
            host::RenderOptions o;
            o.bundle = sulvexBundle();
            o.api = api;
            o.signal = "noise";
            o.sampleRate = rate;
            o.seconds = 6.0;
            o.parameters = {"8=" + std::to_string(slopeIndex(4)), "6=1"};
            o.automationPath = automation;
            o.stateOut = state;
            const host::AudioBuffer glided = host::runRender(o);

            host::RenderOptions l;
            l.bundle = o.bundle;
            l.api = api;
            l.signal = o.signal;
            l.sampleRate = rate;
            l.seconds = o.seconds;
            l.stateIn = state;
            const host::AudioBuffer loaded = host::runRender(l);
            EXPECT_LT(tailDifferenceDb(glided, loaded, rate), -80.0) << name;
        }
}

}  // namespace
