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
// for: a call on a thread that is itself waiting, in a removal from inside a callback, for a call
// this thread is inside now, directly or through a chain of such waits (each thread of the chain
// waiting for a call the next is inside, the last for one of this thread's). Waiting there would
// never end (two callbacks on two threads, each removing the other's), so such a removal returns
// once the slot is cleared, and the caller of the one on the other thread still holds what the
// removed callback uses until its own callback returns. The test is exact: a waiting thread's
// calls cannot change while it waits, and a thread is exempted only when every thread of its
// chain was seen waiting the same wait before and after its calls were read. A removal from
// outside any callback waits for every call.
//
// The record keeps 16 nested calls per thread and 64 walking threads. A call past either bound is
// counted in its entry's slot instead: a removal waits for it (it is never exempted, nor does it
// exempt another thread), never for a call that is not running, and a walk never waits for room
// in the record. A removal from inside such a call does not wait for its own thread's calls when
// the thread holds a record; a thread that found all 64 records held and removes, from inside
// that call, the entry it is in, would wait for itself (that takes 64 other threads inside walks).
//
// An entry's slot is free again once a removal of it has ended its wait and no call of it runs
// (an exempted call may outlast the removal), so an add finds room whenever a removal has
// finished.
//
// Walking takes no lock and allocates nothing (render calls it); removing pauses while it waits
// (platform/WaitPause.h: it yields, then sleeps), also taking no lock.
//
// The owner keeps a list alive while any thread may walk, add to or remove from it: it starts no
// walk once destruction has begun (a render that walks it has stopped, its listeners are told),
// and it does not destroy a list from inside one of its callbacks. The destructor removes every
// entry (waiting as a removal does) and then waits for the walks that began before it, so a walk
// that is still choosing its next entry or returning from its last call does not read freed
// memory.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/Slots.h"
#include "platform/WaitPause.h"

namespace platform {

// ---- The calls each thread is inside (one record for the process) ----

struct CallbackThread;

// The calling thread's record, held while it walks (nested walks share it); null when every
// record is held (its calls are then counted in their slots). Never allocates or waits.
CallbackThread* enterCallbackWalk();
void leaveCallbackWalk(CallbackThread* thread);
// The thread has chosen the entry with this token and checks whether it is still live: true when
// the record keeps the call (as a probe), false when the call must be counted in its slot. Every
// begin is matched by an end.
bool beginCallback(CallbackThread* thread, uint64_t token);
// After a true begin and the check: the probe becomes a call; false when a removal cancelled
// the probe (the entry is not called).
bool confirmCallback(CallbackThread* thread, uint64_t token);
void endCallback(CallbackThread* thread);
// A call counted in its slot, kept on the calling thread's stack so that the thread's own
// removals know their own calls.
struct UntrackedCall {
    const void* slot;
    UntrackedCall* outer = nullptr;
};
void pushUntrackedCall(CallbackThread* thread, UntrackedCall* call);
void popUntrackedCall(CallbackThread* thread);
// How many of the calling thread's counted calls are of that slot.
int ownUntrackedCalls(const void* slot);
// A token no entry had before (from 1 on).
uint64_t newCallbackToken();

// The tokens one wait publishes; a removal of more entries waits for them in turns.
constexpr int kCallbackWaitTokens = 32;

// A removal's wait for the calls of the entries with these tokens (their slots already cleared),
// published while it lasts so that other removals can tell whether this one waits for them.
class CallbackWait {
public:
    CallbackWait(const uint64_t* tokens, int count);  // count at most kCallbackWaitTokens
    ~CallbackWait();
    CallbackWait(const CallbackWait&) = delete;
    CallbackWait& operator=(const CallbackWait&) = delete;
    // Whether a call of the tokens that the record keeps still runs on another thread, other
    // than the exempted calls the lists' header describes. Cancels probes of the tokens.
    bool pending();

private:
    const uint64_t* m_tokens;
    int m_count;
    CallbackThread* m_own = nullptr;
};

// Whether a call of the entry with this token that the record keeps runs on any thread, the
// calling one included.
bool callbackRunning(uint64_t token);

// ---- The lists ----

// Entry: a trivially copyable value with ==, such as a function and its data.
template <typename Entry, int Capacity>
class CallbackList {
public:
    CallbackList() = default;
    CallbackList(const CallbackList&) = delete;
    CallbackList& operator=(const CallbackList&) = delete;
    // Removes every entry, so that the walks under way call nothing more, and waits for them
    // to leave the list (see the owner's part above).
    ~CallbackList() {
        remove([](const Entry&) { return true; });
        WaitPause pause;
        while (m_walks.load(std::memory_order_seq_cst) != 0) pause();
    }

    // One adder at a time (the caller serialises them). False when every slot is taken. With
    // unique set, an entry equal to a live one is not added again (and true is returned).
    bool add(const Entry& entry, bool unique = false) {
        if (unique && find(entry)) return true;
        const uint64_t token = newCallbackToken();
        for (int i = 0; i < Capacity; ++i) {
            SlotType& s = m_slots[i];
            uint64_t word = s.word();
            // A removed entry's slot is free once a removal of it has waited and its last call
            // has ended.
            if (SlotType::phase(word) == SlotType::kRetiring && (word & kWaited) && countOf(word) == 0 &&
                !callbackRunning(tokenOf(word)) && s.exchange(word, 0))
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
            while (SlotType::filled(word) && !s.read(word, e, kTokenBits)) word = s.word();
            // A removed entry whose call still runs is waited for as well: another removal of
            // it may have returned early, or may still be waiting.
            if (!SlotType::filled(word) || !match(e)) continue;
            const uint64_t token = tokenOf(word);
            // Counted calls change the word while it is exchanged; another remover may retire it.
            while (SlotType::phase(word) == SlotType::kReady && tokenOf(word) == token) {
                if (s.exchange(word, (word & ~uint64_t(SlotType::kPhaseMask)) | SlotType::kRetiring)) {
                    found = true;
                    break;
                }
            }
            slots[count] = i;
            tokens[count] = token;
            ++count;
        }
        for (int from = 0; from < count; from += kCallbackWaitTokens) {
            const int n = count - from < kCallbackWaitTokens ? count - from : kCallbackWaitTokens;
            CallbackWait wait(tokens + from, n);
            WaitPause pause;
            while (wait.pending() || countedCallsRun(slots, tokens, from, from + n)) pause();
        }
        for (int k = 0; k < count; ++k) {
            SlotType& s = m_slots[slots[k]];
            uint64_t word = s.word();
            while (SlotType::phase(word) == SlotType::kRetiring && tokenOf(word) == tokens[k] && !(word & kWaited)) {
                const bool running = countOf(word) != 0 || callbackRunning(tokens[k]);
                if (s.exchange(word, running ? word | kWaited : 0)) break;
            }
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

    // Calls call(entry) for the oldest live entry that match() accepts, as a walk would call it
    // (a removal waits for this call as for a walk's). Returns whether it was called.
    template <typename Match, typename Call>
    bool callOne(Match&& match, Call&& call) {
        WalkScope scope(m_walks);
        int chosen = -1;
        uint64_t chosenToken = 0;
        Entry entry{};
        const int end = m_end.load(std::memory_order_acquire);
        for (int i = 0; i < end; ++i) {
            const uint64_t word = m_slots[i].word();
            Entry e{};
            if (SlotType::phase(word) != SlotType::kReady || (chosen >= 0 && tokenOf(word) > chosenToken) ||
                !m_slots[i].read(word, e, kTokenBits) || !match(e))
                continue;
            chosen = i;
            chosenToken = tokenOf(word);
            entry = e;
        }
        if (chosen < 0) return false;
        bool called = false;
        auto once = [&](const Entry& e) {
            called = true;
            call(e);
        };
        callChosen(scope, m_slots[chosen], chosenToken, entry, once);
        return called;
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
            if (SlotType::phase(word) == SlotType::kReady && m_slots[i].read(word, e, kTokenBits)) visit(e);
        }
    }
    // The index-th live entry in the order a walk calls them (oldest first); false past the end.
    bool at(int index, Entry& out) const {
        uint64_t passed = 0;
        for (int n = 0;; ++n) {
            uint64_t next = 0;
            Entry e{};
            const int end = m_end.load(std::memory_order_acquire);
            for (int i = 0; i < end; ++i) {
                const uint64_t word = m_slots[i].word();
                const uint64_t token = tokenOf(word);
                Entry read{};
                if (SlotType::phase(word) == SlotType::kReady && token > passed && (next == 0 || token < next) &&
                    m_slots[i].read(word, read, kTokenBits)) {
                    next = token;
                    e = read;
                }
            }
            if (next == 0) return false;
            if (n == index) {
                out = e;
                return true;
            }
            passed = next;
        }
    }

private:
    using SlotType = Slot<Entry>;
    // A slot's word: the token of its filling, the calls counted in it (past the record's
    // bounds), whether a removal of it has ended its wait, and the phase.
    static constexpr int kTokenShift = 16;
    static constexpr uint64_t kTokenBits = ~((uint64_t(1) << kTokenShift) - 1);
    static constexpr uint64_t kCountOne = uint64_t(1) << 3;
    static constexpr uint64_t kMaxCount = (uint64_t(1) << (kTokenShift - 3)) - 1;
    static constexpr uint64_t kWaited = uint64_t(1) << 2;
    static uint64_t wordOf(uint64_t token, uint64_t phase) { return token << kTokenShift | phase; }
    static uint64_t liveWord(uint64_t token) { return wordOf(token, SlotType::kReady); }
    static uint64_t tokenOf(uint64_t word) { return word >> kTokenShift; }
    static uint64_t countOf(uint64_t word) { return (word >> 3) & kMaxCount; }
    static bool isLive(uint64_t word, uint64_t token) {
        return SlotType::phase(word) == SlotType::kReady && tokenOf(word) == token;
    }

    bool find(const Entry& entry) const {
        bool found = false;
        forEach([&](const Entry& e) { found = found || e == entry; });
        return found;
    }

    // Whether a counted call of one of these entries runs, other than the calling thread's own.
    bool countedCallsRun(const int* slots, const uint64_t* tokens, int from, int to) const {
        for (int k = from; k < to && k < Capacity; ++k) {
            const SlotType& s = m_slots[slots[k]];
            const uint64_t word = s.word();
            if (SlotType::filled(word) && tokenOf(word) == tokens[k] && countOf(word) != 0 &&
                countOf(word) > uint64_t(ownUntrackedCalls(&s)))
                return true;
        }
        return false;
    }

    // A call counted in its slot: in while the entry is live, out when the call ends.
    static bool enterCounted(SlotType& s, uint64_t token) {
        uint64_t word = s.word();
        while (isLive(word, token) && countOf(word) < kMaxCount)
            if (s.exchange(word, word + kCountOne)) return true;
        return false;
    }
    static void leaveCounted(SlotType& s) {
        uint64_t word = s.word();
        while (!s.exchange(word, word - kCountOne)) {
        }
    }

    // Counts the walk and enters the thread's record at the first call; leaves both at the end,
    // also when a callback throws.
    struct WalkScope {
        explicit WalkScope(std::atomic<int>& walks) : walks(walks) { walks.fetch_add(1, std::memory_order_seq_cst); }
        ~WalkScope() {
            if (entered) leaveCallbackWalk(thread);
            walks.fetch_sub(1, std::memory_order_seq_cst);  // the walk's last touch of the list
        }
        std::atomic<int>& walks;
        CallbackThread* thread = nullptr;
        bool entered = false;
    };
    struct CallScope {
        CallbackThread* thread;
        bool tracked;
        CallScope(CallbackThread* t, uint64_t token) : thread(t), tracked(beginCallback(t, token)) {}
        ~CallScope() { endCallback(thread); }
    };
    struct CountedScope {
        SlotType& slot;
        CallbackThread* thread;
        UntrackedCall call{&slot};
        CountedScope(SlotType& s, CallbackThread* t) : slot(s), thread(t) { pushUntrackedCall(thread, &call); }
        ~CountedScope() {
            popUntrackedCall(thread);
            leaveCounted(slot);
        }
    };

    template <typename Call>
    void walkInOrder(Call& call, bool newestFirst) {
        WalkScope scope(m_walks);
        const uint64_t last = m_last.load(std::memory_order_seq_cst);
        // The token called last: the next is the nearest live one beyond it, up to `last`.
        uint64_t passed = newestFirst ? last + 1 : 0;
        for (;;) {
            int chosen = -1;
            uint64_t chosenToken = 0;
            const int end = m_end.load(std::memory_order_acquire);
            for (int i = 0; i < end; ++i) {
                const uint64_t word = m_slots[i].word();
                if (SlotType::phase(word) != SlotType::kReady) continue;
                const uint64_t token = tokenOf(word);
                if (token > last) continue;
                const bool beyond = newestFirst ? token < passed : token > passed;
                const bool nearer = chosen < 0 || (newestFirst ? token > chosenToken : token < chosenToken);
                if (beyond && nearer) {
                    chosen = i;
                    chosenToken = token;
                }
            }
            if (chosen < 0) return;
            SlotType& slot = m_slots[chosen];
            Entry entry{};
            // Removed, or its slot filled again, since it was chosen: choose again.
            if (!slot.read(liveWord(chosenToken), entry, kTokenBits)) continue;
            passed = chosenToken;
            callChosen(scope, slot, chosenToken, entry, call);
        }
    }

    // Calls the entry read from slot, unless it was removed since.
    template <typename Call>
    static void callChosen(WalkScope& scope, SlotType& slot, uint64_t token, const Entry& entry, Call& call) {
        if (!scope.entered) {
            scope.thread = enterCallbackWalk();
            scope.entered = true;
        }
        CallScope inside(scope.thread, token);
        if (inside.tracked) {
            // Marked first, then read again: a removal that cleared the slot before this read is
            // never called; one that cleared it after sees the mark, cancels it while it is a
            // probe, or waits for the call.
            if (isLive(slot.word(), token) && confirmCallback(scope.thread, token)) call(entry);
        } else if (enterCounted(slot, token)) {
            CountedScope counted(slot, scope.thread);
            call(entry);
        }
    }

    SlotType m_slots[Capacity];
    std::atomic<int> m_end{0};        // one past the highest slot ever filled
    std::atomic<uint64_t> m_last{0};  // the highest token added
    std::atomic<int> m_walks{0};      // walks under way
};

}  // namespace platform
