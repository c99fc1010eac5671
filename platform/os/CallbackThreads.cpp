// The process-wide record of the callbacks each thread is inside (see platform/CallbackList.h).
//
// Each walking thread holds a record: the token of each call it is inside, by nesting depth, and,
// while it waits in a removal, the threads whose calls it waits for. A removal reads every
// record; nothing here locks or allocates.
#include "platform/CallbackList.h"

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/ThreadSlots.h"

namespace platform {

namespace {
constexpr int kThreads = 64;  // threads inside walks at once; one bit each in waitsOn
constexpr int kDepth = 16;    // nested calls whose tokens a record keeps
}  // namespace

struct CallbackThread {
    // Written by the owning thread only.
    int walks = 0;
    int depth = 0;
    // Read by removals on other threads.
    std::atomic<uint64_t> calls[kDepth] = {};  // the token of the call at each depth, 0 for none
    std::atomic<int> deeper{0};                // calls nested past kDepth: taken as calling anything
    std::atomic<uint64_t> waitsOn{0};          // while in a removal: the threads it waits for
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

uint64_t bit(int index) { return uint64_t(1) << index; }

bool callsAny(const CallbackThread& t, const uint64_t* tokens, int count) {
    if (t.deeper.load(std::memory_order_seq_cst) > 0) return true;
    for (const auto& call : t.calls) {
        const uint64_t token = call.load(std::memory_order_seq_cst);
        if (token == 0) continue;
        for (int k = 0; k < count; ++k)
            if (tokens[k] == token) return true;
    }
    return false;
}

// The threads whose removals wait, directly or through other waiting removals, for a call on
// the thread at index `own`.
uint64_t waitingFor(Records& r, int own) {
    uint64_t reach = bit(own);
    for (bool grew = true; grew;) {
        grew = false;
        r.threads.forEach([&](int i, CallbackThread& t) {
            if ((reach & bit(i)) == 0 && (t.waitsOn.load(std::memory_order_seq_cst) & reach) != 0) {
                reach |= bit(i);
                grew = true;
            }
        });
    }
    return reach & ~bit(own);
}

}  // namespace

CallbackThread* enterCallbackWalk() {
    CallbackThread& t = records().threads.claim();
    ++t.walks;
    return &t;
}

void leaveCallbackWalk(CallbackThread* t) {
    if (--t->walks == 0) records().threads.release(*t);
}

// Sequentially consistent with the removal's exchange of the slot and its reading of the
// records: the walker marks the call and then reads the slot, the remover clears the slot and
// then reads the marks, so at least one of them sees the other's change.
void beginCallback(CallbackThread* t, uint64_t token) {
    const int depth = t->depth++;
    if (depth < kDepth)
        t->calls[depth].store(token, std::memory_order_seq_cst);
    else
        t->deeper.fetch_add(1, std::memory_order_seq_cst);
}

void endCallback(CallbackThread* t) {
    const int depth = --t->depth;
    if (depth < kDepth)
        t->calls[depth].store(0, std::memory_order_seq_cst);
    else
        t->deeper.fetch_sub(1, std::memory_order_seq_cst);
}

uint64_t newCallbackToken() { return records().lastToken.fetch_add(1, std::memory_order_relaxed) + 1; }

void awaitCallbacks(const uint64_t* tokens, int count) {
    if (count <= 0) return;
    Records& r = records();
    // A thread that holds no record is inside no call: nobody waits for it, and it waits for all.
    CallbackThread* own = r.threads.find();
    const int ownIndex = own ? r.threads.indexOf(*own) : -1;
    for (;;) {
        uint64_t pending = 0;
        r.threads.forEach([&](int i, CallbackThread& t) {
            if (i != ownIndex && callsAny(t, tokens, count)) pending |= bit(i);
        });
        if (pending != 0 && own) {
            // Published before the others are read: of two removals waiting for each other, at
            // least one sees the other's wait.
            own->waitsOn.store(pending, std::memory_order_seq_cst);
            pending &= ~waitingFor(r, ownIndex);
        }
        if (pending == 0) break;
        std::this_thread::yield();
    }
    if (own) own->waitsOn.store(0, std::memory_order_seq_cst);
}

bool callbackRunning(uint64_t token) {
    bool running = false;
    records().threads.forEach([&](int, CallbackThread& t) { running = running || callsAny(t, &token, 1); });
    return running;
}

}  // namespace platform
