// Parameter values a host sends from any thread, waiting for the render: one lock-free slot per
// automatable parameter holding the latest plain value and its sample offset. Senders never wait
// and no value is lost. The render adds the waiting values to its event list in the order their
// parameters first arrived since the last render, so that a parameter sent again keeps its place
// and takes the newer value and offset, as adding each value to the list at once would.
//
// Until the render has applied a value, latest() answers it, so a host reading a parameter back
// right after setting it sees what it set.
//
// A state load supersedes every value that arrived before it and none that arrived after it. Each
// value carries its arrival number; the load marks the arrival count before it replaces the
// parameters, and the render drops the values at or below the newest mark instead of applying
// them, whenever it took them. While a load runs the render applies no value at all (it keeps
// them for a later slice), and a load waits for a render's application under way to end, so a
// render never writes a parameter between a load's mark and the loaded state; a value that
// arrives after the mark, even while the load runs, is applied after the load.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "platform/WaitPause.h"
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
        // m_count is at most kMaxSlots; saying so here lets the optimiser see the bound.
        if (index < 0 || index >= m_count || index >= kMaxSlots) return;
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

    // Any thread: the plain value sent last for index while the render has not applied it yet and
    // no state load has superseded it.
    bool latest(int index, float& plainValue) const {
        if (index < 0 || index >= m_count) return false;
        const Slot& slot = m_slots[index];
        const uint64_t shown = slot.shown.load(std::memory_order_acquire);
        if (shown == 0 || shown <= m_loadMark.load(std::memory_order_acquire)) return false;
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
            e.arrival = m_taken[i];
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

    // --- state loads (any thread; a load may wait, the render never does) ---

    // Before a load replaces the parameters: keeps the render from applying values until
    // endLoad, waits for an application under way to end, and returns the load's mark (the
    // arrival count at that moment).
    uint64_t beginLoad() {
        m_loading.fetch_add(1, std::memory_order_seq_cst);
        platform::WaitPause pause;
        while (m_applying.load(std::memory_order_seq_cst) != 0) pause();
        return m_arrivals.load(std::memory_order_seq_cst);
    }
    // After the load: an accepted one supersedes the values that arrived up to its mark; a
    // refused one supersedes nothing.
    void endLoad(bool accepted, uint64_t mark) {
        if (accepted) {
            uint64_t newest = m_loadMark.load(std::memory_order_relaxed);
            while (newest < mark && !m_loadMark.compare_exchange_weak(newest, mark, std::memory_order_release,
                                                                      std::memory_order_relaxed)) {
            }
        }
        m_loading.fetch_sub(1, std::memory_order_seq_cst);
    }

    // Audio thread, around applying the list's due values: false while a load runs (nothing is
    // applied then); otherwise supersededUpTo is the newest load's mark and endApply must follow.
    bool beginApply(uint64_t& supersededUpTo) {
        m_applying.store(1, std::memory_order_seq_cst);
        if (m_loading.load(std::memory_order_seq_cst) != 0) {
            m_applying.store(0, std::memory_order_seq_cst);
            return false;
        }
        supersededUpTo = m_loadMark.load(std::memory_order_acquire);
        return true;
    }
    void endApply() { m_applying.store(0, std::memory_order_seq_cst); }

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
    std::atomic<uint64_t> m_loadMark{0};  // the newest accepted load's mark
    std::atomic<int> m_loading{0};        // loads under way
    std::atomic<int> m_applying{0};       // 1 while the render applies values
};

}  // namespace Arbel
