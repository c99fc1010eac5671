/*
 * Generates the built-in signals sample by sample, so a streamed one is never held whole in
 * memory. The constructor parses the kind and rejects a bad one; read() then calls next() for each
 * frame and spreads the pair over the requested channels. Sweep phase, noise generators and
 * position carry over between reads, so reads must move forward. makeSignal runs the same source
 * once to fill a buffer.
 */
#include "host/lib/Signal.h"

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "host/lib/Plugin.h"

namespace host {

namespace {

// Keeps empty parts and returns at least one, so parts[0] exists even for an empty string.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = s.find(sep, start);
        parts.push_back(s.substr(start, at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

double frequency(const std::string& text, double sampleRate, const std::string& kind) {
    char* end = nullptr;
    double hz = std::strtod(text.c_str(), &end);
    // The end check refuses trailing text such as 440Hz, and the negated comparisons refuse NaN.
    if (text.empty() || *end != '\0' || !(hz > 0.0) || !(hz < sampleRate / 2.0))
        throw HostError("--signal " + kind + ": frequency must be above 0 and below " +
                        std::to_string(sampleRate / 2.0) + " Hz");
    return hz;
}

}  // namespace

// Each side has its own noise generator with a different seed, so left and right differ.
SignalSource::SignalSource(const std::string& kind, double sampleRate, int64_t frames, uint32_t seed)
    : rate_(sampleRate),
      frames_(frames),
      amplitude_(std::pow(10.0, kSignalLevelDb / 20.0)),
      left_(seed),
      right_(seed ^ 0x9E3779B9u) {
    const std::vector<std::string> parts = split(kind, ':');
    if (parts[0] == "sine" && parts.size() == 2) {
        kind_ = Kind::Sine;
        f1_ = frequency(parts[1], sampleRate, kind);
    } else if (parts[0] == "sweep" && parts.size() == 3) {
        kind_ = Kind::Sweep;
        f1_ = frequency(parts[1], sampleRate, kind);
        f2_ = frequency(parts[2], sampleRate, kind);
    } else if (kind == "noise") {
        kind_ = Kind::Noise;
    } else if (kind == "impulse") {
        kind_ = Kind::Impulse;
    } else {
        throw HostError("--signal " + kind + ": expected sine:HZ, sweep:HZ1:HZ2, noise or impulse");
    }
}

void SignalSource::next(float& left, float& right) {
    const double twoPi = 2.0 * M_PI;
    const int64_t i = position_++;
    switch (kind_) {
    case Kind::Sine:
        left = right = static_cast<float>(amplitude_ * std::sin(twoPi * f1_ * double(i) / rate_));
        return;
    case Kind::Sweep: {
        const double seconds = double(frames_) / rate_;
        const double t = double(i) / rate_;
        // The glide is exponential: halfway through sweep:20:20000 the frequency is 20 *
        // sqrt(1000), about 632 Hz.
        const double hz = seconds > 0.0 ? f1_ * std::exp(std::log(f2_ / f1_) * t / seconds) : f1_;
        left = right = static_cast<float>(amplitude_ * std::sin(phase_));
        // Phase is summed step by step because the frequency changes; the wrap keeps it small and
        // precise.
        phase_ = std::fmod(phase_ + twoPi * hz / rate_, twoPi);
        return;
    }
    case Kind::Noise:
        left = static_cast<float>(amplitude_ * uniform_(left_));
        right = static_cast<float>(amplitude_ * uniform_(right_));
        return;
    case Kind::Impulse:
        left = right = i == 0 ? static_cast<float>(amplitude_) : 0.0f;
        return;
    }
}

void SignalSource::read(float* const* channels, size_t count, int64_t start, size_t frames) {
    for (size_t i = 0; i < frames; ++i) {
        float left = 0.0f, right = 0.0f;
        // Past frames_ the signal is silent. If a read starts at 100 with position_ at 40, 60
        // samples are generated and dropped, so the result matches an unbroken read.
        if (start + int64_t(i) < frames_) {
            while (position_ < start + int64_t(i)) next(left, right);  // a skipped stretch
            next(left, right);
        }
        for (size_t c = 0; c < count; ++c) channels[c][i] = c % 2 == 0 ? left : right;
    }
}

AudioBuffer makeSignal(const std::string& kind, double sampleRate, size_t frames, uint32_t seed) {
    SignalSource source(kind, sampleRate, int64_t(frames), seed);
    AudioBuffer audio(2, frames, sampleRate);
    float* channels[2] = {audio.channels[0].data(), audio.channels[1].data()};
    source.read(channels, 2, 0, frames);
    return audio;
}

}  // namespace host
