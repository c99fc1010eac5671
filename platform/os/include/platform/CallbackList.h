// Lists of callbacks that other threads walk without a lock: a unit's render notifications
// (walked by each render) and property listeners, a parameter's listeners (walked on the thread
// that changed the value). And the process-wide record of the calls each thread is inside, which
// removals wait on: every bundle compiles its own copy of the lists, the record lives once, in the
// platform library, so that a removal sees the calls of every copy.
//
// Entries live in fixed slots and never move; each filling of a slot carries a token, a number no
// entry had before. A walk calls, in the order of their tokens (or the reverse), the entries added
// before it began, each at most once. It reads the slots again before each call, so an entry
// removed meanwhile (by a callback of this walk, too) is not called, and one added meanwhile waits
// for the next walk.
//
// Removing clears the entry's slot at once and then waits until no call of it runs on another
// thread (also when another thread removes it at the same moment). One kind of call is not waited
// for: a call on a thread that is itself waiting in a removal, from inside a callback, for a call
// on this thread (directly, or through other such waiting removals). Waiting there would never
// end (two callbacks on two threads, each removing the other's), so such a removal returns once
// the slot is cleared, and the caller of the one on the other thread still holds what the removed
// callback uses until its own callback returns. A removal from outside any callback waits for
// every call.
//
// Walking takes no lock and allocates nothing (render calls it); removing yields while it waits.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/Slots.h"

namespace platform {

// ---- The calls each thread is inside (one record for the process) ----

struct CallbackThread;

// The calling thread's record, held while it walks (nested walks share it). Never allocates:
// the records are a fixed table, and with all of them held the thread yields until one is free.
CallbackThread* enterCallbackWalk();
void leaveCallbackWalk(CallbackThread* thread);
// The thread calls, or has ended its call of, the entry with this token.
void beginCallback(CallbackThread* thread, uint64_t token);
void endCallback(CallbackThread* thread);
// A token no entry had before (from 1 on).
uint64_t newCallbackToken();
// Waits until no call of the entries with these tokens runs on another thread, except the calls
// the lists' header describes as not waited for.
void awaitCallbacks(const uint64_t* tokens, int count);
// Whether a call of the entry with this token runs on any thread, the calling one included.
bool callbackRunning(uint64_t token);

// ---- The lists ----

// Entry: a trivially copyable value with ==, such as a function and its data.
template <typename Entry, int Capacity>
class CallbackList {
public:
    CallbackList() = default;
    CallbackList(const CallbackList&) = delete;
    CallbackList& operator=(const CallbackList&) = delete;

    // One adder at a time (the caller serialises them). False when every slot is taken. With
    // unique set, an entry equal to a live one is not added again (and true is returned).
    bool add(const Entry& entry, bool unique = false) {
        if (unique && find(entry)) return true;
        const uint64_t token = newCallbackToken();
        for (int i = 0; i < Capacity; ++i) {
            SlotType& s = m_slots[i];
            uint64_t word = s.word();
            // A removed entry's slot is free once its last call has ended.
            if (SlotType::phase(word) == SlotType::kRetiring && !callbackRunning(tokenOf(word)) &&
                s.exchange(word, 0))
                word = 0;
            if (word != 0 || !s.fill(word, wordOf(token, SlotType::kWriting), entry, liveWord(token)))
                continue;
            if (m_end.load(std::memory_order_relaxed) <= i) m_end.store(i + 1, std::memory_order_release);
            m_last.store(token, std::memory_order_seq_cst);  // tokens only grow, adders take turns
            return true;
        }
        return false;
    }

    // Any thread, from inside a callback of any list too: removes every entry that match()
    // accepts and waits as the header says. Returns whether one was live.
    template <typename Match>
    bool remove(Match&& match) {
        int slots[Capacity];
        uint64_t tokens[Capacity];
        int count = 0;
        bool found = false;
        const int end = m_end.load(std::memory_order_acquire);
        for (int i = 0; i < end; ++i) {
            SlotType& s = m_slots[i];
            uint64_t word = s.word();
            Entry e{};
            // A slot filled again while it was read is read again.
            while (SlotType::filled(word) && !s.read(word, e)) word = s.word();
            // A removed entry whose call still runs is waited for as well: another removal of
            // it may have returned early, or may still be waiting.
            if (!SlotType::filled(word) || !match(e)) continue;
            const uint64_t token = tokenOf(word);
            if (word == liveWord(token)) {
                found = true;
                s.exchange(word, wordOf(token, SlotType::kRetiring));  // or another remover did
            }
            slots[count] = i;
            tokens[count] = token;
            ++count;
        }
        if (count == 0) return found;
        awaitCallbacks(tokens, count);
        for (int k = 0; k < count; ++k) {
            uint64_t retiring = wordOf(tokens[k], SlotType::kRetiring);
            if (!callbackRunning(tokens[k])) m_slots[slots[k]].exchange(retiring, 0);
        }
        return found;
    }

    // Calls call(entry) for each entry added before the walk began and still live when its turn
    // comes, oldest first (walkNewestFirst: newest first), each once.
    template <typename Call>
    void walk(Call&& call) {
        walkInOrder(call, false);
    }
    template <typename Call>
    void walkNewestFirst(Call&& call) {
        walkInOrder(call, true);
    }

    // The live entries.
    int count() const {
        int n = 0;
        const int end = m_end.load(std::memory_order_acquire);
        for (int i = 0; i < end; ++i) n += SlotType::phase(m_slots[i].word()) == SlotType::kReady;
        return n;
    }
    // Calls visit(entry) for each live entry, in no particular order (for an owner that tears
    // the list down; no other thread walks it then).
    template <typename Visit>
    void forEach(Visit&& visit) const {
        const int end = m_end.load(std::memory_order_acquire);
        for (int i = 0; i < end; ++i) {
            const uint64_t word = m_slots[i].word();
            Entry e{};
            if (SlotType::phase(word) == SlotType::kReady && m_slots[i].read(word, e)) visit(e);
        }
    }

private:
    using SlotType = Slot<Entry>;
    static uint64_t wordOf(uint64_t token, uint64_t phase) { return token << 2 | phase; }
    static uint64_t liveWord(uint64_t token) { return wordOf(token, SlotType::kReady); }
    static uint64_t tokenOf(uint64_t word) { return word >> 2; }

    bool find(const Entry& entry) const {
        const int end = m_end.load(std::memory_order_acquire);
        for (int i = 0; i < end; ++i) {
            const uint64_t word = m_slots[i].word();
            Entry e{};
            if (SlotType::phase(word) == SlotType::kReady && m_slots[i].read(word, e) && e == entry)
                return true;
        }
        return false;
    }

    // Enters the thread's record at the first call and leaves it at the end, also when a
    // callback throws.
    struct WalkScope {
        CallbackThread* thread = nullptr;
        ~WalkScope() {
            if (thread) leaveCallbackWalk(thread);
        }
    };
    struct CallScope {
        CallbackThread* thread;
        CallScope(CallbackThread* t, uint64_t token) : thread(t) { beginCallback(t, token); }
        ~CallScope() { endCallback(thread); }
    };

    template <typename Call>
    void walkInOrder(Call& call, bool newestFirst) {
        const uint64_t last = m_last.load(std::memory_order_seq_cst);
        // The token called last: the next is the nearest live one beyond it, up to `last`.
        uint64_t passed = newestFirst ? last + 1 : 0;
        WalkScope scope;
        for (;;) {
            int chosen = -1;
            uint64_t chosenWord = 0;
            const int end = m_end.load(std::memory_order_acquire);
            for (int i = 0; i < end; ++i) {
                const uint64_t word = m_slots[i].word();
                if (SlotType::phase(word) != SlotType::kReady) continue;
                const uint64_t token = tokenOf(word);
                if (token > last) continue;
                const bool beyond = newestFirst ? token < passed : token > passed;
                const bool nearer = chosen < 0 || (newestFirst ? token > tokenOf(chosenWord)
                                                               : token < tokenOf(chosenWord));
                if (beyond && nearer) {
                    chosen = i;
                    chosenWord = word;
                }
            }
            if (chosen < 0) return;
            Entry entry{};
            // Removed, or its slot filled again, since it was chosen: choose again.
            if (!m_slots[chosen].read(chosenWord, entry)) continue;
            const uint64_t token = tokenOf(chosenWord);
            passed = token;
            if (!scope.thread) scope.thread = enterCallbackWalk();
            CallScope inside(scope.thread, token);
            // Marked as running first, then read again: a removal that cleared the slot before
            // this read is never called; one that cleared it after sees the call and waits.
            if (m_slots[chosen].word() == liveWord(token)) call(entry);
        }
    }

    SlotType m_slots[Capacity];
    std::atomic<int> m_end{0};        // one past the highest slot ever filled
    std::atomic<uint64_t> m_last{0};  // the highest token added
};

}  // namespace platform
