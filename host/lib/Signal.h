// Built-in test signals (--signal): "sine:HZ", "sweep:HZ1:HZ2" (logarithmic), "noise" (white,
// seeded), "impulse" (one sample at frame 0). Stereo, peak at -12 dBFS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/lib/AudioBuffer.h"

namespace host {

constexpr double kSignalLevelDb = -12.0;
constexpr uint32_t kDefaultNoiseSeed = 1;

// HostError for an unknown kind or a frequency outside 0 < f < rate / 2.
AudioBuffer makeSignal(const std::string& kind, double sampleRate, size_t frames,
                       uint32_t seed = kDefaultNoiseSeed);

}  // namespace host
