// Shared helpers of the hostlib tests that drive the TestGain bundle.
#pragma once

#include <cmath>
#include <string>

#include "host/lib/AudioBuffer.h"
#include "host/lib/RenderSession.h"

namespace hosttest {

inline std::string testGainBundle() { return std::string(PLUGINS_BUNDLE_DIR) + "/TestGain.bundle"; }
inline std::string testGainBinary() { return testGainBundle() + "/Contents/MacOS/TestGain.so"; }

// TestGain's gain for a normalised value: -24..+24 dB.
inline double testGainLinear(double value) { return std::pow(10.0, (-24.0 + 48.0 * value) / 20.0); }

// A stereo input that is 1.0 everywhere, so the output is the gain sample by sample.
inline host::AudioBuffer ones(size_t frames, double rate = 44100.0) {
    host::AudioBuffer audio(2, frames, rate);
    for (auto& c : audio.channels) c.assign(frames, 1.0f);
    return audio;
}

}  // namespace hosttest
