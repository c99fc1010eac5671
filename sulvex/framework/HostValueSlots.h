// Parameter values a host sends from any thread, waiting for the next render: one lock-free slot
// per automatable parameter holding the latest plain value and its sample offset. Senders never
// wait and no value is lost (a newer one replaces an older one, as the event list would); the
// render collects the slots in the order the values arrived and adds them to its event list.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>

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
        uint32_t bits;
        std::memcpy(&bits, &plainValue, sizeof(bits));
        slot.packed.store((static_cast<uint64_t>(sampleOffset) << 32) | bits, std::memory_order_relaxed);
        slot.order.store(m_arrivals.fetch_add(1, std::memory_order_relaxed), std::memory_order_relaxed);
        slot.pending.store(true, std::memory_order_release);
    }

    // Audio thread: adds the waiting values to the list (targets from the instance's automatable
    // list), oldest arrival first.
    void drainInto(ParameterEventList& list, ArbelOS* instance) {
        if (!instance) return;
        int indices[kMaxSlots];
        uint64_t orders[kMaxSlots];
        int n = 0;
        for (int i = 0; i < m_count; ++i) {
            if (!m_slots[i].pending.load(std::memory_order_acquire)) continue;
            orders[i] = m_slots[i].order.load(std::memory_order_relaxed);
            indices[n++] = i;
        }
        std::sort(indices, indices + n, [&](int a, int b) { return orders[a] < orders[b]; });
        for (int k = 0; k < n; ++k) {
            Slot& slot = m_slots[indices[k]];
            slot.pending.store(false, std::memory_order_relaxed);
            const uint64_t packed = slot.packed.load(std::memory_order_relaxed);
            const uint32_t bits = static_cast<uint32_t>(packed);
            ParameterSetEvent e;
            std::memcpy(&e.value, &bits, sizeof(bits));
            e.sampleOffset = static_cast<int32_t>(std::min<uint64_t>(packed >> 32, INT32_MAX));
            e.target = instance->getParameterProperty_automateable(indices[k]);
            if (e.target) list.addEvent(e);
        }
    }

private:
    struct Slot {
        std::atomic<bool> pending{false};
        std::atomic<uint64_t> packed{0};  // offset in the high word, value bits in the low word
        std::atomic<uint64_t> order{0};
    };

    int m_count;
    Slot m_slots[kMaxSlots];
    std::atomic<uint64_t> m_arrivals{0};
};

}  // namespace Arbel
