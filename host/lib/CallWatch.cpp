/*
 * Keeps a fixed table of slots in which running calls publish a name and a start time. A CallMark
 * claims a free slot for as long as it lives, and longestCall scans the table without blocking the
 * threads that mark. The order of the atomic stores ties a name to its start.
 */
#include "host/lib/CallWatch.h"

#include <atomic>
#include <chrono>
#include <cstdint>

namespace host {

namespace {

struct Slot {
    std::atomic<bool> taken{false};
    std::atomic<int64_t> since{0};         // steady clock, nanoseconds
    std::atomic<const char*> call{nullptr};  // set after since, cleared first
};

constexpr int kSlots = 64;
Slot slots[kSlots];

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

CallMark::CallMark(const char* call) noexcept : slot_(-1) {
    for (int i = 0; i < kSlots; ++i) {
        bool expected = false;
        // The plain load passes over busy slots cheaply; the compare-exchange still decides when
        // two threads find the same slot free.
        if (slots[i].taken.load(std::memory_order_relaxed) ||
            !slots[i].taken.compare_exchange_strong(expected, true, std::memory_order_acquire))
            continue;
        slots[i].since.store(nowNs(), std::memory_order_relaxed);
        // A reader that sees the name sees this start or a later one: never a stale, earlier one.
        slots[i].call.store(call, std::memory_order_release);
        slot_ = i;
        return;
    }
}

CallMark::~CallMark() {
    if (slot_ < 0) return;
    // The name is cleared before the slot is given up, so this store cannot erase the next owner's
    // name.
    slots[slot_].call.store(nullptr, std::memory_order_relaxed);
    slots[slot_].taken.store(false, std::memory_order_release);
}

RunningCall longestCall() {
    RunningCall longest;
    const int64_t now = nowNs();
    for (const Slot& slot : slots) {
        const char* call = slot.call.load(std::memory_order_acquire);
        if (!call) continue;
        const double seconds = double(now - slot.since.load(std::memory_order_relaxed)) * 1e-9;
        if (!longest.call || seconds > longest.seconds) longest = {call, seconds};
    }
    return longest;
}

}  // namespace host
