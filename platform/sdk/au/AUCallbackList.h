// A unit's list of callbacks that other threads walk without a lock: render notifications (walked
// by each render) and property listeners (walked by PropertyChanged, from any thread).
//
// Entries live in fixed slots and never move; each carries the number of its registration, and
// a walk calls, in that order, the entries registered before it began, each at most once. A walk
// reads the slots again before each call, so an entry removed meanwhile (by a callback of the same
// walk, too) is not called, and one added meanwhile waits for the next walk.
//
// Adding is serialised by the caller. Removing takes no lock: it retires the matching slots at
// once and waits until no other thread's walk may still be about to call them; a removal made
// from inside a callback of this list does not wait for its own thread's walks. A walk blocked in
// such a removal is parked: it is inside a call and reads the slots again when it goes on, so the
// other removers inside callbacks do not wait for it (two callbacks on two threads removing
// entries never wait for each other). A removal outside any walk waits for the parked walks too,
// so that once it returns no call of a removed entry is still running.
#pragma once

#include "platform/ThreadSlots.h"

#include <atomic>
#include <cstdint>
#include <thread>

template <typename Proc, int Capacity>
class AUCallbackList {
 public:
  struct Entry {
    Proc proc;
    void* data;
    uint32_t id;
  };

  AUCallbackList() = default;
  AUCallbackList(const AUCallbackList&) = delete;
  AUCallbackList& operator=(const AUCallbackList&) = delete;

  // One adder at a time. Returns false when every slot is taken. With unique set, an entry
  // equal to a live one is not added again (and true is returned).
  bool add(const Entry& entry, bool unique) {
    if (unique) {
      for (Slot& s : mSlots) {
        if (phase(s.state.load(std::memory_order_seq_cst)) != kLive) continue;
        const Entry e = s.load();
        if (e.proc == entry.proc && e.data == entry.data && e.id == entry.id) return true;
      }
    }
    for (Slot& s : mSlots) {
      uint64_t word = s.state.load(std::memory_order_seq_cst);
      if (phase(word) != kFree) continue;
      const uint64_t writing = next(word, kWriting);
      if (!s.state.compare_exchange_strong(word, writing, std::memory_order_seq_cst)) continue;
      s.store(entry, mLastSequence.fetch_add(1, std::memory_order_seq_cst) + 1);
      s.state.store(next(writing, kLive), std::memory_order_seq_cst);
      return true;
    }
    return false;
  }

  // Any thread, inside a callback of this list too: removes every live entry that match()
  // accepts. Returns whether one was found; when it returns, none of them is called again.
  template <typename Match>
  bool remove(Match&& match) {
    bool retired[Capacity] = {};
    bool found = false;
    bool othersRetiring = false;
    for (int i = 0; i < Capacity; ++i) {
      Slot& s = mSlots[i];
      uint64_t word = s.state.load(std::memory_order_seq_cst);
      if (phase(word) == kRetiring) othersRetiring = true;
      if (phase(word) != kLive || !match(s.load())) continue;
      // The exchange confirms that the slot still held what was read.
      if (s.state.compare_exchange_strong(word, next(word, kRetiring), std::memory_order_seq_cst)) {
        retired[i] = true;
        found = true;
      }
    }
    // Another remover may still be waiting for a walk that could call what it retired.
    if (found || othersRetiring) waitForOtherWalks();
    for (int i = 0; i < Capacity; ++i) {
      if (!retired[i]) continue;
      Slot& s = mSlots[i];
      s.state.store(next(s.state.load(std::memory_order_relaxed), kFree), std::memory_order_seq_cst);
    }
    return found;
  }

  // Calls call(entry) for each entry registered before the walk began and still live when its
  // turn comes, in the order of registration, each once.
  template <typename Call>
  void walk(Call&& call) {
    mGate.fetch_add(1, std::memory_order_seq_cst);
    {
      typename platform::ThreadObjectScopes<64>::Scope scope(walkingThreads(), this);
      const uint64_t last = mLastSequence.load(std::memory_order_seq_cst);
      uint64_t after = 0;
      for (;;) {
        // The live entry with the lowest number above the one called before.
        Entry chosen{};
        uint64_t chosenSequence = 0;
        for (Slot& s : mSlots) {
          if (phase(s.state.load(std::memory_order_seq_cst)) != kLive) continue;
          const uint64_t sequence = s.sequence.load(std::memory_order_relaxed);
          if (sequence <= after || sequence > last) continue;
          if (chosenSequence == 0 || sequence < chosenSequence) {
            chosenSequence = sequence;
            chosen = s.load();
          }
        }
        if (chosenSequence == 0) break;
        after = chosenSequence;
        call(chosen);
      }
    }
    mGate.fetch_sub(1, std::memory_order_seq_cst);
  }

 private:
  enum : uint64_t { kFree = 0, kWriting = 1, kLive = 2, kRetiring = 3 };
  static uint64_t phase(uint64_t word) { return word & 3; }
  // The word of the slot's next phase: each change also counts up the generation above the
  // phase bits, so that an exchange finds out whether the slot changed since it was read.
  static uint64_t next(uint64_t word, uint64_t phase) { return ((word >> 2) + 1) << 2 | phase; }

  // The fields are atomics because a remover may read a slot that an adder is writing; its
  // exchange then fails and what it read is not used.
  struct Slot {
    std::atomic<uint64_t> state{0};
    std::atomic<uint64_t> sequence{0};
    std::atomic<Proc> proc{nullptr};
    std::atomic<void*> data{nullptr};
    std::atomic<uint32_t> id{0};

    void store(const Entry& e, uint64_t number) {
      proc.store(e.proc, std::memory_order_relaxed);
      data.store(e.data, std::memory_order_relaxed);
      id.store(e.id, std::memory_order_relaxed);
      sequence.store(number, std::memory_order_relaxed);
    }
    Entry load() const {
      return {proc.load(std::memory_order_relaxed), data.load(std::memory_order_relaxed),
              id.load(std::memory_order_relaxed)};
    }
  };

  // Walks in flight (low half) and, of those, the ones parked in a removal (high half), in one
  // word so that one load sees both.
  static constexpr uint64_t kParked = uint64_t(1) << 32;
  static uint64_t walks(uint64_t gate) { return gate & (kParked - 1); }
  static uint64_t parked(uint64_t gate) { return gate >> 32; }

  // The gate is sequentially consistent on both sides: the walker counts itself in and then
  // reads the slots, the remover retires a slot and then reads the count. With release and
  // acquire alone, either side's load could pass its own store, and the remover could see nobody
  // in flight while a walker still reads the slot.
  void waitForOtherWalks() {
    const uint64_t own = static_cast<uint64_t>(walkingThreads().count(this));
    if (own == 0) {
      while (walks(mGate.load(std::memory_order_seq_cst)) != 0) std::this_thread::yield();
      return;
    }
    mGate.fetch_add(own * kParked, std::memory_order_seq_cst);
    for (;;) {
      const uint64_t gate = mGate.load(std::memory_order_seq_cst);
      if (walks(gate) <= parked(gate)) break;
      std::this_thread::yield();
    }
    mGate.fetch_sub(own * kParked, std::memory_order_seq_cst);
  }

  // The lists each thread is walking, so that a callback's removal knows its own walks. A fixed
  // table, not thread-local storage, which a loaded bundle would allocate on the audio thread's
  // first walk.
  static platform::ThreadObjectScopes<64>& walkingThreads() {
    static platform::ThreadObjectScopes<64> scopes;
    return scopes;
  }

  Slot mSlots[Capacity];
  std::atomic<uint64_t> mLastSequence{0};
  std::atomic<uint64_t> mGate{0};
};
