// The process-wide record of the callbacks each thread is inside (see platform/CallbackList.h).
//
// Each walking thread holds a record: a mark for each call it is inside, by nesting depth, and,
// while it waits in a removal, the tokens it waits for. A removal reads every record; nothing
// here locks or allocates.
//
// A mark is a token shifted left by one; its low bit set means a probe: the walker has chosen
// the entry and is about to check that it is still live. A removal that finds a probe of an
// entry it removes cancels it (the walker then does not call), so it never waits for a walker
// that has only chosen an entry.
#include "platform/CallbackList.h"

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/ThreadSlots.h"

namespace platform {

namespace {
constexpr int kThreads = 64;  // threads inside walks at once, each with a record
constexpr int kDepth = 16;    // nested calls whose tokens a record keeps
constexpr int kAwaits = kCallbackWaitTokens;
constexpr uint64_t kProbe = 1;
}  // namespace

struct CallbackThread {
    // Written and read by the owning thread only.
    int walks = 0;
    int depth = 0;
    UntrackedCall* untracked = nullptr;  // the innermost call past kDepth, on the owner's stack
    // Read by removals on other threads. A removal may clear a probe mark.
    std::atomic<uint64_t> marks[kDepth] = {};
    // Odd while the owner waits in a removal; the tokens it waits for are then `awaits`. The
    // owner's marks cannot change while it waits, so a reader that finds the same odd number
    // before and after reading has read one moment's marks and tokens.
    std::atomic<uint64_t> waits{0};
    std::atomic<int> awaitCount{0};
    std::atomic<uint64_t> awaits[kAwaits] = {};
};

namespace {

struct Records {
    ThreadSlots<CallbackThread, kThreads> threads;
    std::atomic<uint64_t> lastToken{0};
};

Records& records() {
    static Records* r = new Records;  // never destroyed: walks may run during static teardown
    return *r;
}

// Made while the library loads, so that the first walk (perhaps on an audio thread) finds it.
[[maybe_unused]] const bool kRecordsMade = (records(), true);

uint64_t callMark(uint64_t token) { return token << 1; }
uint64_t probeMark(uint64_t token) { return token << 1 | kProbe; }

bool among(uint64_t token, const uint64_t* tokens, int count) {
    for (int k = 0; k < count; ++k)
        if (tokens[k] == token) return true;
    return false;
}

// One moment's view of a thread, as a removal reads it.
struct Seen {
    uint64_t waits = 0;  // odd: waiting, with `awaits` and `calls` of that wait
    int awaitCount = 0;
    uint64_t awaits[kAwaits];
    uint64_t calls[kDepth];  // call marks' tokens, 0 where none
};

void see(CallbackThread& t, Seen& seen) {
    seen.waits = t.waits.load(std::memory_order_seq_cst);
    for (int d = 0; d < kDepth; ++d) {
        const uint64_t mark = t.marks[d].load(std::memory_order_seq_cst);
        seen.calls[d] = (mark & kProbe) ? 0 : mark >> 1;
    }
    seen.awaitCount = 0;
    if (seen.waits & 1) {
        seen.awaitCount = t.awaitCount.load(std::memory_order_seq_cst);
        for (int k = 0; k < seen.awaitCount; ++k) seen.awaits[k] = t.awaits[k].load(std::memory_order_seq_cst);
    }
}

bool insideAny(const Seen& seen, const uint64_t* tokens, int count) {
    for (uint64_t call : seen.calls)
        if (call != 0 && among(call, tokens, count)) return true;
    return false;
}

}  // namespace

CallbackThread* enterCallbackWalk() {
    CallbackThread* t = records().threads.tryClaim();
    if (t) ++t->walks;
    return t;
}

void leaveCallbackWalk(CallbackThread* t) {
    if (t && --t->walks == 0) records().threads.release(*t);
}

// Sequentially consistent with the removal's exchange of the slot and its reading of the
// records: the walker marks the call and then reads the slot, the remover clears the slot and
// then reads the marks, so at least one of them sees the other's change.
bool beginCallback(CallbackThread* t, uint64_t token) {
    if (!t) return false;
    const int depth = t->depth++;
    if (depth >= kDepth) return false;
    t->marks[depth].store(probeMark(token), std::memory_order_seq_cst);
    return true;
}

bool confirmCallback(CallbackThread* t, uint64_t token) {
    uint64_t probe = probeMark(token);
    return t->marks[t->depth - 1].compare_exchange_strong(probe, callMark(token), std::memory_order_seq_cst);
}

void endCallback(CallbackThread* t) {
    if (!t) return;
    const int depth = --t->depth;
    if (depth < kDepth) t->marks[depth].store(0, std::memory_order_seq_cst);
}

void pushUntrackedCall(CallbackThread* t, UntrackedCall* call) {
    if (!t) return;
    call->outer = t->untracked;
    t->untracked = call;
}

void popUntrackedCall(CallbackThread* t) {
    if (t) t->untracked = t->untracked->outer;
}

int ownUntrackedCalls(const void* slot) {
    CallbackThread* own = records().threads.find();
    int n = 0;
    for (const UntrackedCall* c = own ? own->untracked : nullptr; c; c = c->outer) n += c->slot == slot;
    return n;
}

uint64_t newCallbackToken() { return records().lastToken.fetch_add(1, std::memory_order_relaxed) + 1; }

CallbackWait::CallbackWait(const uint64_t* tokens, int count)
    : m_tokens(tokens), m_count(count < kAwaits ? count : kAwaits) {
    // A removal of more entries waits for them in turns (no call of a removed entry begins).
    m_own = records().threads.find();
    if (!m_own) return;
    // Published before the others are read: of two removals waiting for each other, at least
    // one sees the other's wait.
    for (int k = 0; k < m_count; ++k) m_own->awaits[k].store(tokens[k], std::memory_order_seq_cst);
    m_own->awaitCount.store(m_count, std::memory_order_seq_cst);
    m_own->waits.fetch_add(1, std::memory_order_seq_cst);
}

CallbackWait::~CallbackWait() {
    if (m_own) m_own->waits.fetch_add(1, std::memory_order_seq_cst);
}

bool CallbackWait::pending() {
    Records& r = records();
    static_assert(kThreads <= 64, "one bit per thread");
    Seen seen[kThreads];
    uint64_t calling = 0;  // the other threads inside a call of the tokens
    r.threads.forEach([&](int i, CallbackThread& t) {
        if (&t == m_own) {
            see(t, seen[i]);
            return;
        }
        // A probe of a removed entry is cancelled: that walker does not call it.
        for (auto& mark : t.marks) {
            uint64_t m = mark.load(std::memory_order_seq_cst);
            if ((m & kProbe) && among(m >> 1, m_tokens, m_count))
                mark.compare_exchange_strong(m, 0, std::memory_order_seq_cst);
        }
        see(t, seen[i]);
        if (insideAny(seen[i], m_tokens, m_count)) calling |= uint64_t(1) << i;
    });
    if (calling == 0 || !m_own) return calling != 0;
    // The threads that wait, through a chain of waiting removals, for a call this thread is
    // inside: start from this thread, take in each waiting thread that waits for a call of one
    // taken in already.
    const int ownIndex = r.threads.indexOf(*m_own);
    uint64_t chain = uint64_t(1) << ownIndex;
    for (bool grew = true; grew;) {
        grew = false;
        for (int i = 0; i < kThreads; ++i) {
            if ((chain >> i & 1) || !(seen[i].waits & 1)) continue;
            for (int j = 0; j < kThreads && !(chain >> i & 1); ++j) {
                if ((chain >> j & 1) && insideAny(seen[j], seen[i].awaits, seen[i].awaitCount)) {
                    chain |= uint64_t(1) << i;
                    grew = true;
                }
            }
        }
    }
    const uint64_t exempt = calling & chain;
    if (exempt == 0) return true;
    // Exempt only when every thread of the chain still waits the wait it was seen in: then all
    // of them were waiting at once, with the calls and tokens read.
    bool same = true;
    r.threads.forEach([&](int i, CallbackThread& t) {
        if (i != ownIndex && (chain >> i & 1) && t.waits.load(std::memory_order_seq_cst) != seen[i].waits)
            same = false;
    });
    return !same || (calling & ~exempt) != 0;
}

bool callbackRunning(uint64_t token) {
    bool running = false;
    records().threads.forEach([&](int, CallbackThread& t) {
        for (const auto& mark : t.marks)
            running = running || mark.load(std::memory_order_seq_cst) == callMark(token);
    });
    return running;
}

}  // namespace platform
