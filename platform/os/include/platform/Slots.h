// The slot of the platform's lock-free tables: the listener notifications' overflow and gesture
// tables, and the callback lists (render notifications, property listeners, a parameter's
// listeners).
//
// A slot is a word and a record. The word holds the slot's phase in its two low bits and, above
// them, bits the table gives a meaning to: a number that differs for each filling of the slot (a
// generation, a registration's token) and perhaps counts. Threads change a slot by exchanging its
// word, so an exchange also confirms that the slot is still what the thread read. The record is
// written only while the phase is kWriting, by the thread whose exchange claimed the slot; a
// reader keeps what it read only when the word, read again after it, still names the same
// filling, so it never uses a record half written or one of a later filling.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace platform {

// A value kept in atomic words, so that a reader may read it while a writer replaces it. The
// words are stored with release and loaded with acquire: a reader that reads any word of a later
// value also sees whatever its writer did before (the slot's claim), and what the reader does
// after (reading the word again) comes after its loads.
template <typename T>
class AtomicRecord {
    static_assert(std::is_trivially_copyable<T>::value, "a record is copied as words");

public:
    void store(const T& value) {
        uint64_t words[kWords] = {};
        std::memcpy(words, &value, sizeof(T));
        for (int i = 0; i < kWords; ++i) m_words[i].store(words[i], std::memory_order_release);
    }
    T load() const {
        uint64_t words[kWords];
        for (int i = 0; i < kWords; ++i) words[i] = m_words[i].load(std::memory_order_acquire);
        T value;
        std::memcpy(&value, words, sizeof(T));
        return value;
    }

private:
    static constexpr int kWords = int((sizeof(T) + 7) / 8);
    std::atomic<uint64_t> m_words[kWords] = {};
};

template <typename T>
class Slot {
public:
    enum : uint64_t { kFree = 0, kWriting = 1, kReady = 2, kRetiring = 3, kPhaseMask = 3 };
    static uint64_t phase(uint64_t word) { return word & kPhaseMask; }
    // Whether the word names a filling whose record may be read.
    static bool filled(uint64_t word) { return phase(word) == kReady || phase(word) == kRetiring; }

    // The word. Every access to it is sequentially consistent: the lists pair a change of a
    // slot with a look at other state (the calls in progress), and with release and acquire
    // alone each side's load could pass its own store.
    uint64_t word() const { return m_word.load(std::memory_order_seq_cst); }
    void set(uint64_t word) { m_word.store(word, std::memory_order_seq_cst); }
    // Replaces the word when it is still `expected`; else expected receives the word now.
    bool exchange(uint64_t& expected, uint64_t desired) {
        return m_word.compare_exchange_strong(expected, desired, std::memory_order_seq_cst);
    }

    // Fills the slot while its word is still `expected`: the word becomes `writing` (its phase
    // kWriting), the record `value`, then the word `done`. False, with expected receiving the
    // word now, when another thread changed the slot first.
    bool fill(uint64_t& expected, uint64_t writing, const T& value, uint64_t done) {
        if (!exchange(expected, writing)) return false;
        m_record.store(value);
        set(done);
        return true;
    }

    // Reads the record of the filling that `seen` (a word read before) names: true when the slot
    // still holds that filling, which is the case while the word's bits under `identity` are
    // unchanged and its phase is kReady or kRetiring.
    bool read(uint64_t seen, T& out, uint64_t identity = ~uint64_t(kPhaseMask)) const {
        if (!filled(seen)) return false;
        out = m_record.load();
        const uint64_t now = m_word.load(std::memory_order_seq_cst);
        return filled(now) && (now & identity) == (seen & identity);
    }

private:
    std::atomic<uint64_t> m_word{0};
    AtomicRecord<T> m_record;
};

}  // namespace platform
