#include "host/lib/Signal.h"

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "host/lib/Plugin.h"

namespace host {

namespace {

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
    if (text.empty() || *end != '\0' || !(hz > 0.0) || !(hz < sampleRate / 2.0))
        throw HostError("--signal " + kind + ": frequency must be above 0 and below " +
                        std::to_string(sampleRate / 2.0) + " Hz");
    return hz;
}

}  // namespace

AudioBuffer makeSignal(const std::string& kind, double sampleRate, size_t frames, uint32_t seed) {
    const double amplitude = std::pow(10.0, kSignalLevelDb / 20.0);
    const double twoPi = 2.0 * M_PI;
    AudioBuffer audio(2, frames, sampleRate);
    std::vector<float>& left = audio.channels[0];
    const std::vector<std::string> parts = split(kind, ':');
    if (parts[0] == "sine" && parts.size() == 2) {
        const double hz = frequency(parts[1], sampleRate, kind);
        for (size_t i = 0; i < frames; ++i)
            left[i] = static_cast<float>(amplitude * std::sin(twoPi * hz * double(i) / sampleRate));
    } else if (parts[0] == "sweep" && parts.size() == 3) {
        const double f1 = frequency(parts[1], sampleRate, kind);
        const double f2 = frequency(parts[2], sampleRate, kind);
        const double seconds = double(frames) / sampleRate;
        const double k = std::log(f2 / f1);
        double phase = 0.0;
        for (size_t i = 0; i < frames; ++i) {
            const double t = double(i) / sampleRate;
            const double hz = seconds > 0.0 ? f1 * std::exp(k * t / seconds) : f1;
            left[i] = static_cast<float>(amplitude * std::sin(phase));
            phase = std::fmod(phase + twoPi * hz / sampleRate, twoPi);
        }
    } else if (kind == "noise") {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> uniform(-1.0, 1.0);
        for (auto& channel : audio.channels)
            for (float& s : channel) s = static_cast<float>(amplitude * uniform(random));
        return audio;
    } else if (kind == "impulse") {
        if (frames > 0) left[0] = static_cast<float>(amplitude);
    } else {
        throw HostError("--signal " + kind +
                        ": expected sine:HZ, sweep:HZ1:HZ2, noise or impulse");
    }
    audio.channels[1] = left;
    return audio;
}

}  // namespace host
