// A scratch buffer between a host's text buffer and the plug-in: the plug-in writes into the
// (larger, zeroed) stage, and only capacity - 1 characters plus the terminator reach the host.
#pragma once

#include <cstring>

#include "audioeffect.h"

namespace vst2sdk {

class TextStage {
public:
    // Starts from the host buffer's first capacity bytes (some plug-ins read a value from there).
    TextStage(const void* hostBuffer, size_t capacity) {
        std::memset(text_, 0, sizeof(text_));
        if (hostBuffer) std::memcpy(text_, hostBuffer, capacity < kSize ? capacity : kSize - 1);
    }
    char* text() { return text_; }
    void deliver(char* hostBuffer, size_t capacity) {
        text_[kSize - 1] = 0;
        copyText(hostBuffer, text_, capacity);
    }

private:
    static constexpr size_t kSize = 1024;
    char text_[kSize];
};

}  // namespace vst2sdk
