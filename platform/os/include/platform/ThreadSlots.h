// Per-thread state without thread-local storage.
//
// A library loaded with dlopen gets its thread_local block from malloc the first time each thread
// touches it, so a plug-in that keeps a thread_local flag allocates on the host's audio thread on
// its first render. ThreadSlots keeps instead the state of the threads that are inside a scope in
// a fixed table: a thread claims a slot when it enters and gives it back when it leaves, found
// again by its thread id. Nothing allocates or locks; the table lives in static storage of the
// library that uses it (each bundle has its own).
#pragma once

#include <atomic>
#include <thread>

#include "platform/WaitPause.h"

namespace platform {

template <typename State, int Capacity>
class ThreadSlots {
    static_assert(Capacity > 0, "a table holds at least one thread");

public:
    constexpr ThreadSlots() = default;
    ThreadSlots(const ThreadSlots&) = delete;
    ThreadSlots& operator=(const ThreadSlots&) = delete;

    // The calling thread's state, or null when it holds no slot.
    State* find() {
        const std::thread::id self = std::this_thread::get_id();
        // Only this thread ever writes its own id into a slot, so a relaxed load that sees it is
        // this thread's own earlier store.
        for (Slot& s : m_slots)
            if (s.owner.load(std::memory_order_relaxed) == self) return &s.state;
        return nullptr;
    }

    // The calling thread's state; a free slot is claimed (its state as the last owner left it,
    // which release() requires to be idle) when it holds none. With every slot held the thread
    // pauses (platform/WaitPause.h) until one is given back: that takes more threads than
    // Capacity inside a scope at once.
    State& claim() {
        WaitPause pause;
        for (;;) {
            if (State* own = tryClaim()) return *own;
            pause();
        }
    }

    // As claim(), but null at once when every slot is held.
    State* tryClaim() {
        if (State* own = find()) return own;
        const std::thread::id self = std::this_thread::get_id();
        for (Slot& s : m_slots) {
            std::thread::id expected{};
            if (s.owner.load(std::memory_order_relaxed) == expected &&
                s.owner.compare_exchange_strong(expected, self, std::memory_order_acquire,
                                                std::memory_order_relaxed))
                return &s.state;
        }
        return nullptr;
    }

    // Gives back the calling thread's slot; its state must be back at its idle value.
    void release(State& state) {
        for (Slot& s : m_slots)
            if (&s.state == &state) s.owner.store(std::thread::id{}, std::memory_order_release);
    }

    // For states that other threads read (made of atomics): visit(index, state) for every slot,
    // held or not, and the index of a state that find() or claim() gave.
    template <typename Visit>
    void forEach(Visit&& visit) {
        for (int i = 0; i < Capacity; ++i) visit(i, m_slots[i].state);
    }
    int indexOf(const State& state) const {
        for (int i = 0; i < Capacity; ++i)
            if (&m_slots[i].state == &state) return i;
        return -1;
    }

private:
    struct Slot {
        std::atomic<std::thread::id> owner{std::thread::id{}};
        State state{};
    };
    static_assert(std::atomic<std::thread::id>::is_always_lock_free, "thread ids are lock-free");
    Slot m_slots[Capacity];
};

// How deep each thread is inside nested scopes of one kind (rendering, notifying, ...).
template <int Capacity>
class ThreadDepths {
public:
    constexpr ThreadDepths() = default;

    void enter() { ++m_slots.claim(); }
    void leave() {
        if (int* depth = m_slots.find()) {
            if (--*depth <= 0) {
                *depth = 0;
                m_slots.release(*depth);
            }
        }
    }
    // 0 when the calling thread is inside no scope.
    int depth() {
        const int* depth = m_slots.find();
        return depth ? *depth : 0;
    }

    // Enters on construction, leaves on destruction.
    class Scope {
    public:
        explicit Scope(ThreadDepths& table) : m_table(table) { m_table.enter(); }
        ~Scope() { m_table.leave(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        ThreadDepths& m_table;
    };

private:
    ThreadSlots<int, Capacity> m_slots;
};

}  // namespace platform
