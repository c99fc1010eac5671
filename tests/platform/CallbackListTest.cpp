// The platform's callback lists driven directly: which calls a removal waits for when threads
// wait in removals of their own, nest calls past the record's depth or outnumber its threads; an
// add after a removal finished; destroying a list while another thread walks it. Each race
// releases its threads together and counts, per round, the removals that returned while a call
// of the removed entry still ran; a wait that never ends fails its round by the round's bound.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "Racing.h"
#include "platform/CallbackList.h"

namespace {

// An entry names the callback it stands for by number.
struct Entry {
    int id = 0;
    bool operator==(const Entry& o) const { return id == o.id; }
};
using List = platform::CallbackList<Entry, 8>;

// A call goes on a while after the threads it met were released.
void linger() { racing::linger(); }

template <typename L>
bool removeId(L& list, int id) {
    return list.remove([id](const Entry& e) { return e.id == id; });
}

// Walk Y, Z, X on one list from two threads. A's call of Y meets B, inside X, which removes Y
// and so waits for A; Y returns, and A, inside Z, removes X. B no longer waits for anything A
// is inside, so A's removal must wait until B's call of X has ended.
RACING_TEST(CallbackList, ARemovalWaitsForAThreadWhoseWaitHasEnded) {
    enum { kY = 1, kZ = 2, kX = 3 };
    List list;
    struct Round {
        racing::Barrier met{2};
        std::atomic<int> xInside{0};
        std::atomic<long> early{0};
    };
    std::unique_ptr<Round> round;
    auto walkA = [&](int) {
        list.walk([&](const Entry& e) {
            if (e.id == kY) {
                round->met.arrive();
                linger();
            } else if (e.id == kZ) {
                removeId(list, kX);
                if (round->xInside.load(std::memory_order_seq_cst)) round->early.fetch_add(1);
            }
        });
    };
    auto walkB = [&](int) {
        list.walk([&](const Entry& e) {
            if (e.id != kX) return;
            round->xInside.store(1, std::memory_order_seq_cst);
            round->met.arrive();
            removeId(list, kY);
            linger();
            round->xInside.store(0, std::memory_order_seq_cst);
        });
    };
    racing::RoundThreads threads({walkA, walkB});
    long early = 0;
    for (int n = 0; n < 300; ++n) {
        round = std::make_unique<Round>();
        for (int id : {kY, kZ, kX}) ASSERT_TRUE(list.add(Entry{id}));
        threads.run(n, "a removal after the other thread's wait ended");
        for (int id : {kY, kZ, kX}) removeId(list, id);
        early += round->early.load();
    }
    EXPECT_EQ(early, 0) << "removals of X that returned while X still ran, of 300";
}

// A thread nested past the record's depth: a removal of an entry it does not call does not wait
// for it (it holds until that removal returned), and its own removal of an entry another thread
// is inside waits for that call even when that thread waits, in a removal of its own, for a
// third thread.
constexpr int kDeep = 24;

struct Nesting {
    List list;
    std::function<void()> innermost;
    // Walks the list again from inside its call until depth calls are open, then runs innermost.
    void nest(int depth) {
        list.walk([&](const Entry&) {
            if (depth + 1 < kDeep)
                nest(depth + 1);
            else
                innermost();
        });
    }
};

RACING_TEST(CallbackList, ADeepThreadDoesNotHoldARemovalOfAnEntryItDoesNotCall) {
    Nesting deep;
    ASSERT_TRUE(deep.list.add(Entry{1}));
    List other;
    std::atomic<bool> removed{false};
    deep.innermost = [&] {
        EXPECT_TRUE(racing::awaitUntil([&] { return removed.load(std::memory_order_seq_cst); }));
    };
    racing::RoundThreads threads({
        [&](int) { deep.nest(0); },
        [&](int) {
            removeId(other, 7);
            removed.store(true, std::memory_order_seq_cst);
        },
    });
    for (int n = 0; n < 200; ++n) {
        removed.store(false);
        ASSERT_TRUE(other.add(Entry{7}));
        threads.run(n, "a removal beside a thread nested past the record");
    }
}

RACING_TEST(CallbackList, ADeepThreadsRemovalWaitsForACallWhoseThreadWaitsElsewhere) {
    // C, inside X, removes W, which runs on E; D, nested past the record, removes X.
    enum { kX = 1, kW = 2 };
    Nesting deep;
    ASSERT_TRUE(deep.list.add(Entry{9}));
    List xs, ws;
    struct Round {
        racing::Barrier met{3};
        std::atomic<int> xInside{0};
        std::atomic<long> early{0};
    };
    std::unique_ptr<Round> round;
    deep.innermost = [&] {
        round->met.arrive();
        linger();
        removeId(xs, kX);
        if (round->xInside.load(std::memory_order_seq_cst)) round->early.fetch_add(1);
    };
    racing::RoundThreads threads({
        [&](int) { deep.nest(0); },
        [&](int) {
            xs.walk([&](const Entry&) {
                round->xInside.store(1, std::memory_order_seq_cst);
                round->met.arrive();
                removeId(ws, kW);
                linger();
                round->xInside.store(0, std::memory_order_seq_cst);
            });
        },
        [&](int) {
            ws.walk([&](const Entry&) {
                round->met.arrive();
                linger();
                linger();
            });
        },
    });
    long early = 0;
    for (int n = 0; n < 200; ++n) {
        round = std::make_unique<Round>();
        ASSERT_TRUE(xs.add(Entry{kX}));
        ASSERT_TRUE(ws.add(Entry{kW}));
        threads.run(n, "a deep thread's removal of a call whose thread waits for a third");
        removeId(xs, kX);
        removeId(ws, kW);
        early += round->early.load();
    }
    EXPECT_EQ(early, 0) << "removals that returned while the removed call still ran, of 200";
}

// More threads inside walks than the record has room for: the next walk neither waits nor
// escapes a removal's wait.
RACING_TEST(CallbackList, AWalkBeyondTheRecordsThreadsNeitherWaitsNorEscapesARemoval) {
    constexpr int kHolders = 64;
    List held, extra;
    ASSERT_TRUE(held.add(Entry{1}));
    struct Round {
        explicit Round() : met(kHolders + 2) {}
        racing::Barrier met;
        std::atomic<bool> release{false};
        std::atomic<int> qInside{0};
        std::atomic<long> early{0};
    };
    std::unique_ptr<Round> round;
    std::vector<std::function<void(int)>> bodies;
    for (int i = 0; i < kHolders; ++i) {
        bodies.push_back([&](int) {
            held.walk([&](const Entry&) {
                round->met.arrive();
                EXPECT_TRUE(racing::awaitUntil([&] { return round->release.load(std::memory_order_seq_cst); }));
            });
        });
    }
    // The extra walk starts once every holder is inside its call.
    bodies.push_back([&](int) {
        round->met.arrive();
        extra.walk([&](const Entry&) {
            round->qInside.store(1, std::memory_order_seq_cst);
            round->release.store(true, std::memory_order_seq_cst);
            linger();
            round->qInside.store(0, std::memory_order_seq_cst);
        });
        round->release.store(true, std::memory_order_seq_cst);
    });
    bodies.push_back([&](int) {
        round->met.arrive();
        racing::awaitUntil([&] {
            return round->qInside.load(std::memory_order_seq_cst) || round->release.load(std::memory_order_seq_cst);
        });
        removeId(extra, 5);
        if (round->qInside.load(std::memory_order_seq_cst)) round->early.fetch_add(1);
    });
    racing::RoundThreads threads(std::move(bodies));
    long early = 0;
    for (int n = 0; n < 100; ++n) {
        round = std::make_unique<Round>();
        ASSERT_TRUE(extra.add(Entry{5}));
        threads.run(n, "a walk while every record is held");
        early += round->early.load();
    }
    EXPECT_EQ(early, 0) << "removals that returned while the removed call still ran, of 100";
}

// A removal that has finished leaves its slot free for the next add, whatever calls other
// entries have open: here the removing thread is nested past the record's depth in another
// list's calls, and then while walkers go on without pause over the list.
TEST(CallbackList, AnAddAfterARemovalFinishedFindsTheSlotFreeBeneathDeepCalls) {
    Nesting deep;
    ASSERT_TRUE(deep.list.add(Entry{1}));
    platform::CallbackList<Entry, 1> list;
    long refused = 0;
    deep.innermost = [&] {
        ASSERT_TRUE(list.add(Entry{1}));
        for (int n = 0; n < 100; ++n) {
            removeId(list, 1 + n % 2);
            if (!list.add(Entry{1 + (n + 1) % 2})) {
                ++refused;
                return;
            }
        }
    };
    deep.nest(0);
    EXPECT_EQ(refused, 0) << "adds refused after a finished removal";
}

RACING_TEST(CallbackList, AnAddAfterARemovalFinishedFindsTheSlotFreeBesideWalkers) {
    platform::CallbackList<Entry, 1> list;
    std::atomic<bool> stop{false};
    std::atomic<long> calls{0};
    std::vector<std::thread> walkers;
    for (int i = 0; i < 4; ++i)
        walkers.emplace_back([&] {
            while (!stop.load(std::memory_order_relaxed))
                list.walk([&](const Entry&) { calls.fetch_add(1, std::memory_order_relaxed); });
        });
    struct Stopper {
        std::atomic<bool>& stop;
        std::vector<std::thread>& threads;
        ~Stopper() {
            stop.store(true);
            for (auto& t : threads) t.join();
        }
    } stopper{stop, walkers};
    long refused = 0, uncalled = 0;
    ASSERT_TRUE(list.add(Entry{1}));
    // Every 100th entry added is removed only once a walker has called it: the removals run
    // beside walks that call the entries (on a busy machine the walkers may start late).
    for (int n = 0; n < 20000; ++n) {
        const long before = calls.load(std::memory_order_relaxed);
        if (n % 100 == 0 && !racing::awaitAtLeast(calls, before + 1)) ++uncalled;
        removeId(list, 1 + n % 2);
        if (!list.add(Entry{1 + (n + 1) % 2})) {
            ++refused;
            racing::awaitUntil([&] { return list.add(Entry{1 + (n + 1) % 2}); });
        }
    }
    EXPECT_EQ(refused, 0) << "adds refused after a finished removal, of 20000";
    EXPECT_EQ(uncalled, 0) << "entries no walker called, of the 200 waited for";
}

// A list destroyed while another thread's walk is inside a call: the walk calls nothing more,
// and the destructor returns only once that walk has left the list (the address sanitizer sees
// a walk that reads the list after it was freed).
RACING_TEST(CallbackList, DestroyingAListWaitsForTheWalksUnderWay) {
    std::unique_ptr<List> list;
    struct Round {
        List* list = nullptr;  // the walker's own view: the other thread resets the pointer
        racing::Barrier met{2};
        std::atomic<bool> removed{false};
        std::atomic<long> late{0};
        std::atomic<long> kept{0};
    };
    std::unique_ptr<Round> round;
    racing::RoundThreads threads({
        [&](int) {
            List* walked = round->list;
            walked->walk([&](const Entry& e) {
                if (e.id == 1) {
                    round->met.arrive();
                    // Inside this call until the destructor has taken the other entry out
                    // (its removal marks every entry before it waits for this call).
                    // Half the round's bound: a destructor kept from running that long is stuck.
                    const auto until = std::chrono::steady_clock::now() + racing::kRoundBound / 2;
                    racing::Pause pause;
                    while (walked->callOne([](const Entry& x) { return x.id == 2; }, [](const Entry&) {})) {
                        if (std::chrono::steady_clock::now() > until) {
                            round->kept.fetch_add(1);
                            return;
                        }
                        pause();
                    }
                    round->removed.store(true, std::memory_order_seq_cst);
                } else if (round->removed.load(std::memory_order_seq_cst)) {
                    round->late.fetch_add(1);
                }
            });
        },
        [&](int) {
            round->met.arrive();
            list.reset();
        },
    });
    long late = 0, kept = 0;
    for (int n = 0; n < 2000; ++n) {
        list = std::make_unique<List>();
        round = std::make_unique<Round>();
        round->list = list.get();
        ASSERT_TRUE(list->add(Entry{1}));
        ASSERT_TRUE(list->add(Entry{2}));
        threads.run(n, "a list destroyed during a walk");
        late += round->late.load();
        kept += round->kept.load();
        if (kept > 0)
            break;  // each such round holds its walk for the whole bound
    }
    EXPECT_EQ(late, 0) << "calls made after the destructor had removed the entry, of 2000 rounds";
    EXPECT_EQ(kept, 0) << "a round where the destructor left the entry live for half the round's bound during a call";
}

}  // namespace
