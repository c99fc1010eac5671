// Multichannel audio in memory: one vector of samples per channel, all of one length.
#pragma once

#include <cstddef>
#include <vector>

namespace host {

struct AudioBuffer {
    double sampleRate = 44100.0;
    std::vector<std::vector<float>> channels;

    AudioBuffer() = default;
    AudioBuffer(size_t channelCount, size_t frames, double rate)
        : sampleRate(rate), channels(channelCount, std::vector<float>(frames, 0.0f)) {}

    size_t channelCount() const { return channels.size(); }
    size_t frames() const { return channels.empty() ? 0 : channels.front().size(); }
};

}  // namespace host
