// Where a streamed render gets its input and puts its output, many blocks at a time. Both are
// called on the render's main thread while the audio thread renders, so a file can be read and
// written as the render goes and nothing grows with the render's length.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

class BlockSource {
public:
    virtual ~BlockSource() = default;
    // Fills `count` channels of `frames` samples with the input from frame `start` on (silence
    // past the end).
    virtual void read(float* const* channels, size_t count, int64_t start, size_t frames) = 0;
};

class BlockSink {
public:
    virtual ~BlockSink() = default;
    // Takes the plug-in's `count` output channels of `frames` samples, in render order.
    virtual void write(const float* const* channels, size_t count, size_t frames) = 0;
};

}  // namespace host
