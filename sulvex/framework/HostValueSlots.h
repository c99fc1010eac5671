// Parameter values a host sends from any thread, waiting for the render: one lock-free slot per
// automatable parameter holding the latest plain value and its sample offset. Senders never wait
// and no value is lost. The render adds the waiting values to its event list in the order their
// parameters first arrived since the last render, so that a parameter sent again keeps its place
// and takes the newer value and offset, as adding each value to the list at once would.
//
// Until the render has applied a value, latest() answers it, so a host reading a parameter back
// right after setting it sees what it set.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "sulvex/framework/ArbelOS.h"
#include "sulvex/framework/ParameterEventList.h"

namespace Arbel {

class HostValueSlots {
public:
    static constexpr int kMaxSlots = 64;

    explicit HostValueSlots(int count) : m_count(std::clamp(count, 0, kMaxSlots)) {}

    int getCount() const { return m_count; }

    // Any thread. Indices outside 0..count-1 are ignored.
    void push(int index, float plainValue, uint32_t sampleOffset) {
        if (index < 0 || index >= m_count) return;
        Slot& slot = m_slots[index];
        const uint64_t arrival = m_arrivals.fetch_add(1, std::memory_order_relaxed) + 1;
        uint32_t bits;
        std::memcpy(&bits, &plainValue, sizeof(bits));
        slot.packed.store((static_cast<uint64_t>(sampleOffset) << 32) | bits, std::memory_order_relaxed);
        slot.shown.store(arrival, std::memory_order_release);
        // A read-modify-write sees the render's latest take, so a value sent just after the
        // render took the slot waits for the next one; the first arrival since then sets the place.
        uint64_t first = slot.firstArrival.load(std::memory_order_relaxed);
        while (!slot.firstArrival.compare_exchange_weak(first, first != 0 ? first : arrival, std::memory_order_acq_rel,
                                                        std::memory_order_relaxed)) {
        }
    }

    // Any thread: the plain value sent last for index while the render has not applied it yet.
    bool latest(int index, float& plainValue) const {
        if (index < 0 || index >= m_count) return false;
        const Slot& slot = m_slots[index];
        if (slot.shown.load(std::memory_order_acquire) == 0) return false;
        const uint32_t bits = static_cast<uint32_t>(slot.packed.load(std::memory_order_relaxed));
        std::memcpy(&plainValue, &bits, sizeof(bits));
        return true;
    }

    // Audio thread: adds the waiting values to the list (targets from the instance's automatable
    // list) in the order their parameters first arrived.
    void drainInto(ParameterEventList& list, ArbelOS* instance) {
        if (!instance) return;
        int indices[kMaxSlots];
        uint64_t firsts[kMaxSlots];
        int n = 0;
        for (int i = 0; i < m_count; ++i) {
            const uint64_t first = m_slots[i].firstArrival.exchange(0, std::memory_order_acq_rel);
            if (first == 0) continue;
            firsts[i] = first;
            indices[n++] = i;
        }
        std::sort(indices, indices + n, [&](int a, int b) { return firsts[a] < firsts[b]; });
        for (int k = 0; k < n; ++k) {
            const int i = indices[k];
            Slot& slot = m_slots[i];
            m_taken[i] = slot.shown.load(std::memory_order_acquire);
            const uint64_t packed = slot.packed.load(std::memory_order_relaxed);
            const uint32_t bits = static_cast<uint32_t>(packed);
            ParameterSetEvent e;
            std::memcpy(&e.value, &bits, sizeof(bits));
            e.sampleOffset = static_cast<int32_t>(std::min<uint64_t>(packed >> 32, INT32_MAX));
            e.target = instance->getParameterProperty_automateable(i);
            if (e.target) list.addEvent(e);
        }
    }

    // Audio thread, after the list's applied events were removed: values taken by a render and
    // since applied are no longer answered by latest(), unless the host has sent a newer one.
    void forgetApplied(const ParameterEventList& list, ArbelOS* instance) {
        if (!instance) return;
        for (int i = 0; i < m_count; ++i) {
            uint64_t taken = m_taken[i];
            if (taken == 0) continue;
            const ParameterProperty* target = instance->getParameterProperty_automateable(i);
            if (list.holds(target)) continue;
            m_slots[i].shown.compare_exchange_strong(taken, 0, std::memory_order_acq_rel, std::memory_order_relaxed);
            m_taken[i] = 0;
        }
    }

    // Any thread, after a state load has replaced the parameters: values still waiting are
    // dropped, so that neither the render nor latest() brings them back over the loaded state.
    void discard() {
        for (int i = 0; i < m_count; ++i) {
            m_slots[i].firstArrival.store(0, std::memory_order_release);
            m_slots[i].shown.store(0, std::memory_order_release);
        }
    }

private:
    struct Slot {
        std::atomic<uint64_t> packed{0};        // offset in the high word, value bits in the low word
        std::atomic<uint64_t> firstArrival{0};  // first arrival since the render took the slot; 0: none
        std::atomic<uint64_t> shown{0};         // last arrival not yet applied; 0: none
    };

    int m_count;
    Slot m_slots[kMaxSlots];
    uint64_t m_taken[kMaxSlots] = {};  // audio thread: the arrival each slot's pending event carries
    std::atomic<uint64_t> m_arrivals{0};
};

}  // namespace Arbel
