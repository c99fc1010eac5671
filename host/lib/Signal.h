// Built-in test signals (--signal): "sine:HZ", "sweep:HZ1:HZ2" (logarithmic), "noise" (white,
// seeded), "impulse" (one sample at frame 0). Stereo, peak at -12 dBFS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

#include "host/lib/AudioBuffer.h"
#include "host/lib/AudioStream.h"

namespace host {

constexpr double kSignalLevelDb = -12.0;
constexpr uint32_t kDefaultNoiseSeed = 1;

// HostError for an unknown kind or a frequency outside 0 < f < rate / 2.
AudioBuffer makeSignal(const std::string& kind, double sampleRate, size_t frames,
                       uint32_t seed = kDefaultNoiseSeed);

// The same signal made block by block as a render reads it (in order, from frame 0); plug-in
// input c gets channel c % 2. `frames` is the signal's length (a sweep spans it).
class SignalSource : public BlockSource {
public:
    SignalSource(const std::string& kind, double sampleRate, int64_t frames, uint32_t seed = kDefaultNoiseSeed);
    void read(float* const* channels, size_t count, int64_t start, size_t frames) override;

private:
    enum class Kind { Sine, Sweep, Noise, Impulse };
    void next(float& left, float& right);

    Kind kind_ = Kind::Sine;
    double rate_;
    int64_t frames_;
    double amplitude_;
    double f1_ = 0.0, f2_ = 0.0;
    double phase_ = 0.0;
    int64_t position_ = 0;
    std::mt19937 left_, right_;
    std::uniform_real_distribution<double> uniform_{-1.0, 1.0};
};

}  // namespace host
