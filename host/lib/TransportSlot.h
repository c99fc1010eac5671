// The transport handed from the audio thread, which sets it before each block, to the plug-in's
// queries on any thread, without a lock: one writer at a time; a reader that meets a write in
// progress reads again (a sequence lock over atomic fields). The fields are stored with release
// and loaded with acquire, so that no field store is seen before the odd sequence number that
// announces it and no field load moves past the sequence number read after it (the same order as
// fences would give, in a form the thread sanitizer follows).
#pragma once

#include <atomic>
#include <cstdint>

#include "host/lib/Plugin.h"

namespace host {

class TransportSlot {
public:
    void store(const TransportState& t) {
        const uint32_t s = sequence_.load(std::memory_order_relaxed);
        sequence_.store(s + 1, std::memory_order_relaxed);
        tempo_.store(t.tempo, std::memory_order_release);
        playing_.store(t.playing, std::memory_order_release);
        changed_.store(t.changed, std::memory_order_release);
        position_.store(t.samplePosition, std::memory_order_release);
        numerator_.store(t.timeSigNumerator, std::memory_order_release);
        denominator_.store(t.timeSigDenominator, std::memory_order_release);
        sequence_.store(s + 2, std::memory_order_release);
    }

    TransportState load() const {
        TransportState t;
        for (int attempt = 0; attempt < 1000; ++attempt) {
            const uint32_t before = sequence_.load(std::memory_order_acquire);
            t.tempo = tempo_.load(std::memory_order_acquire);
            t.playing = playing_.load(std::memory_order_acquire);
            t.changed = changed_.load(std::memory_order_acquire);
            t.samplePosition = position_.load(std::memory_order_acquire);
            t.timeSigNumerator = numerator_.load(std::memory_order_acquire);
            t.timeSigDenominator = denominator_.load(std::memory_order_acquire);
            if ((before & 1) == 0 && sequence_.load(std::memory_order_relaxed) == before) break;
        }
        return t;
    }

private:
    std::atomic<uint32_t> sequence_{0};
    std::atomic<double> tempo_{120.0};
    std::atomic<bool> playing_{false};
    std::atomic<bool> changed_{false};
    std::atomic<int64_t> position_{0};
    std::atomic<int> numerator_{4};
    std::atomic<int> denominator_{4};
};

}  // namespace host
