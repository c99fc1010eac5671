// The bounded ring that carries events from any thread to a render: place order, what a drain
// takes, and the releases that found it full, handed over at the places they would have taken.
#include "platform/EventRing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Racing.h"

namespace {

struct Note {
    int sender = 0;
    int key = 0;
    int serial = 0;
    bool on = false;
};
using Ring = platform::EventRing<Note>;

// What a drain hands over, in order: an event, or a release (sender -1) of a key with its datum.
struct Taken {
    Note note;
    uint32_t data = 0;
};

std::vector<Taken> drainAll(Ring& ring, int most = 1 << 20, int mostReleases = Ring::kMaxReleases)
{
    std::vector<Taken> out;
    ring.drain(
        most, mostReleases, [&](const Note& n, uint64_t) { out.push_back({n, 0}); },
        [&](int key, uint32_t data, uint64_t) { out.push_back({Note{-1, key, 0, false}, data}); });
    return out;
}

void fill(Ring& ring, int key)
{
    for (uint32_t i = 0; i < ring.capacity(); ++i)
        ASSERT_EQ(ring.push(Note{0, key, int(i), true}), Ring::Push::Queued);
}

TEST(EventRing, ADrainTakesWhatTheRingHeldInPlaceOrderAndAtMostWhatItIsAsked)
{
    Ring ring(platform::RingCells<8>{});
    uint64_t place = 99;
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(ring.push(Note{0, 1, i, true}, &place), Ring::Push::Queued);
        EXPECT_EQ(place, uint64_t(i));
    }
    EXPECT_EQ(ring.push(Note{0, 1, 8, true}, &place), Ring::Push::Full);
    EXPECT_EQ(place, 8u) << "the place it would have taken";

    std::vector<Taken> first = drainAll(ring, 5);
    ASSERT_EQ(first.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(first[size_t(i)].note.serial, i);
    for (int i = 9; i < 12; ++i)
        ASSERT_EQ(ring.push(Note{0, 1, i, true}), Ring::Push::Queued) << "the cells taken are free again";
    std::vector<Taken> rest = drainAll(ring);
    ASSERT_EQ(rest.size(), 6u);
    const int expected[] = {5, 6, 7, 9, 10, 11};
    for (size_t i = 0; i < rest.size(); ++i)
        EXPECT_EQ(rest[i].note.serial, expected[i]);
    EXPECT_TRUE(drainAll(ring).empty());
}

// A release that finds the ring full goes out between the events below its place and the event
// at it, with its datum: after what came before it, before the re-strike of its key that took
// its place once a cell was free. Each of a key's releases keeps its own place and datum; beyond
// the records a key has, the rest join one that carries the place and datum of the latest.
TEST(EventRing, AReleaseThatFindsTheRingFullGoesOutAtThePlaceItWouldHaveTaken)
{
    Ring ring(platform::RingCells<4>{});
    fill(ring, 7);
    ASSERT_EQ(ring.pushRelease(Note{0, 60, 100, false}, 60, 200), Ring::Push::Kept);
    EXPECT_TRUE(ring.hasKeptReleases());
    std::vector<Taken> two = drainAll(ring, 2);
    ASSERT_EQ(two.size(), 2u) << "the release waits for the events before it";
    ASSERT_EQ(ring.push(Note{0, 60, 101, true}), Ring::Push::Queued);   // place 4: the re-strike
    ASSERT_EQ(ring.push(Note{0, 61, 102, true}), Ring::Push::Queued);   // place 5
    std::vector<Taken> rest = drainAll(ring);
    ASSERT_EQ(rest.size(), 5u);
    EXPECT_EQ(rest[0].note.serial, 2);
    EXPECT_EQ(rest[1].note.serial, 3);
    EXPECT_EQ(rest[2].note.sender, -1) << "the release, before the re-strike";
    EXPECT_EQ(rest[2].note.key, 60);
    EXPECT_EQ(rest[2].data, 200u);
    EXPECT_EQ(rest[3].note.serial, 101);
    EXPECT_EQ(rest[4].note.serial, 102);
    EXPECT_FALSE(ring.hasKeptReleases());

    // A drain with no room for releases stops at a release due: the event at its place waits.
    fill(ring, 7);
    ASSERT_EQ(ring.pushRelease(Note{}, 61, 5), Ring::Push::Kept);
    ASSERT_EQ(drainAll(ring, 4, 0).size(), 4u);
    ASSERT_EQ(ring.push(Note{0, 61, 103, true}), Ring::Push::Queued);
    EXPECT_TRUE(drainAll(ring, 8, 0).empty());
    std::vector<Taken> after = drainAll(ring, 0, 1);
    ASSERT_EQ(after.size(), 1u) << "the release alone";
    EXPECT_EQ(after[0].note.sender, -1);
    EXPECT_EQ(after[0].data, 5u);
    after = drainAll(ring);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].note.serial, 103);

    // One key's releases at one place each, more than it has records for.
    fill(ring, 7);
    const int kReleases = Ring::kRecordsPerKey + 3;
    for (int r = 0; r < kReleases; ++r)
        ASSERT_EQ(ring.pushRelease(Note{}, 60, uint32_t(1000 + r)), Ring::Push::Kept);
    std::vector<Taken> flood = drainAll(ring);
    ASSERT_EQ(flood.size(), 4u + Ring::kRecordsPerKey + 1) << "the records, and one for the rest";
    std::vector<uint32_t> data;
    for (size_t i = 4; i < flood.size(); ++i) {
        EXPECT_EQ(flood[i].note.key, 60);
        data.push_back(flood[i].data);
    }
    for (int r = 0; r < Ring::kRecordsPerKey; ++r)
        EXPECT_NE(std::find(data.begin(), data.end(), uint32_t(1000 + r)), data.end()) << "its own datum " << r;
    EXPECT_EQ(data.back(), uint32_t(1000 + kReleases - 1)) << "the one for the rest: the latest datum";
}

// The record that stands for several releases of a key goes out at the place of the latest of
// them, with its datum, before the event pushed there and after those pushed before it (a
// re-strike between two of them included: the later one ends it), and tells that it does.
TEST(EventRing, AReleaseBeyondItsKeysRecordsGoesOutAtTheLatestPlaceWithTheLatestDatum)
{
    Ring ring(platform::RingCells<4>{});
    fill(ring, 7);
    std::vector<std::pair<std::string, uint64_t>> handed;  // what, and its place
    auto drain = [&](int most) {
        ring.drain(
            most, Ring::kMaxReleases,
            [&](const Note& n, uint64_t place) { handed.push_back({"event " + std::to_string(n.serial), place}); },
            [&](int key, uint32_t data, uint64_t place, bool several) {
                handed.push_back({std::string(several ? "several " : "release ") + std::to_string(key) + " " +
                                      std::to_string(data),
                                  place});
            });
    };
    for (int r = 0; r < Ring::kRecordsPerKey + 1; ++r)
        ASSERT_EQ(ring.pushRelease(Note{}, 60, uint32_t(10 + r)), Ring::Push::Kept);  // place 4
    drain(1);
    ASSERT_EQ(ring.push(Note{0, 60, 100, true}), Ring::Push::Queued);  // place 4: a re-strike
    ASSERT_EQ(ring.pushRelease(Note{}, 60, 20), Ring::Push::Kept);    // place 5, merged
    drain(1);
    ASSERT_EQ(ring.push(Note{0, 61, 101, true}), Ring::Push::Queued);  // place 5
    ASSERT_EQ(ring.pushRelease(Note{}, 60, 21), Ring::Push::Kept);    // place 6, merged
    drain(1 << 20);
    ASSERT_EQ(ring.push(Note{0, 60, 102, true}), Ring::Push::Queued);  // place 6
    drain(1 << 20);
    const std::vector<std::pair<std::string, uint64_t>> expected = {
        {"event 0", 0},       {"event 1", 1},       {"event 2", 2},       {"event 3", 3},
        {"release 60 10", 4}, {"release 60 11", 4}, {"release 60 12", 4}, {"release 60 13", 4},
        {"event 100", 4},     {"event 101", 5},     {"several 60 21", 6}, {"event 102", 6}};
    ASSERT_EQ(handed.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(handed[i], expected[i]) << i;
    EXPECT_FALSE(ring.hasKeptReleases());
}

// Senders push while a drain runs, each its own numbered events, many finding the ring full:
// every event a sender was told it queued arrives once, in the order it sent them.
TEST(EventRing, SendersRacingADrainArriveOnceAndInTheirOrder)
{
    constexpr int kSenders = 3, kRounds = 500, kPerRound = 24;
    Ring ring(platform::RingCells<16>{});
    std::atomic<int> queued[kSenders] = {};
    // What the racing drain takes, then what is left after the round.
    std::vector<Taken> raced;
    raced.reserve(size_t(kSenders) * kPerRound);
    std::vector<std::function<void(int)>> bodies;
    for (int s = 0; s < kSenders; ++s)
        bodies.push_back([&, s](int round) {
            for (int i = 0; i < kPerRound; ++i)
                if (ring.push(Note{s, 0, round * kPerRound + i, true}) == Ring::Push::Queued)
                    queued[s].fetch_add(1, std::memory_order_relaxed);
        });
    bodies.push_back([&](int) {
        for (int d = 0; d < 4; ++d)
            ring.drain(
                1 << 20, 0, [&](const Note& n, uint64_t) { raced.push_back({n, 0}); }, [](int, uint32_t, uint64_t) {});
    });
    int last[kSenders] = {-1, -1, -1};
    int arrived[kSenders] = {};
    int outOfOrder = 0;
    auto check = [&](const std::vector<Taken>& got) {
        for (const Taken& t : got) {
            ++arrived[t.note.sender];
            outOfOrder += t.note.serial <= last[t.note.sender];
            last[t.note.sender] = t.note.serial;
        }
    };
    {
        racing::RoundThreads threads(std::move(bodies));
        for (int round = 0; round < kRounds; ++round) {
            raced.clear();
            threads.run(round, "senders and a drain");
            check(raced);
            check(drainAll(ring));
        }
    }
    for (int s = 0; s < kSenders; ++s)
        EXPECT_EQ(arrived[s], queued[s].load()) << "sender " << s;
    EXPECT_EQ(outOfOrder, 0) << "events that arrived out of their sender's order";
}

// A sender meets a full ring, released together with a drain that frees cells: it sends a
// release of key 60 and strikes the key again; whichever of them finds the ring full, the drains
// hand the release over before the re-strike, in every round. In every other round the drain
// begins once the release was sent, so that the release surely found the ring full and only the
// re-strike races the drain; in the others both race it.
TEST(EventRing, AReStrikeAfterAKeptReleaseIsNeverHandedOverBeforeIt)
{
    constexpr int kRounds = 4000;
    Ring ring(platform::RingCells<8>{});
    std::vector<Taken> raced;
    raced.reserve(64);
    std::atomic<int> releaseSent{-1};
    const auto drainAfterRelease = [](int round) { return round % 2 == 1; };
    racing::RoundThreads threads({[&](int round) {
                                      ring.pushRelease(Note{1, 60, round, false}, 60, 0);
                                      if (drainAfterRelease(round))
                                          releaseSent.store(round);  // the racing rounds as they were
                                      ring.push(Note{1, 60, round, true});
                                  },
                                  [&](int round) {
                                      if (drainAfterRelease(round))
                                          while (releaseSent.load() != round)
                                              std::this_thread::yield();
                                      ring.drain(
                                          3, Ring::kMaxReleases, [&](const Note& n, uint64_t) { raced.push_back({n, 0}); },
                                          [&](int key, uint32_t data, uint64_t) {
                                              raced.push_back({Note{-1, key, 0, false}, data});
                                          });
                                  }});
    int wrong = 0, keptAfterRelease = 0;
    for (int round = 0; round < kRounds; ++round) {
        raced.clear();
        fill(ring, 7);
        threads.run(round, "a sender and a drain");
        std::vector<Taken> rest = drainAll(ring);
        raced.insert(raced.end(), rest.begin(), rest.end());
        int release = -1, restrike = -1;
        for (size_t i = 0; i < raced.size(); ++i) {
            const Note& n = raced[i].note;
            if (n.key != 60)
                continue;
            if (n.on)
                restrike = int(i);
            else
                release = int(i);
        }
        if (drainAfterRelease(round))
            keptAfterRelease += release >= 0 && raced[size_t(release)].note.sender == -1;
        wrong += release < 0 || (restrike >= 0 && restrike < release);
    }
    EXPECT_EQ(wrong, 0) << "rounds of " << kRounds << " whose re-strike went before its release";
    EXPECT_EQ(keptAfterRelease, kRounds / 2) << "rounds whose drain began after the release (of " << kRounds / 2
                                             << ") in which the full ring kept the release";
}

// Producers keep releases of a full ring of two cells while another release already waits at
// the place they would take, so that a keep finds the earliest waiting place no later than its
// own, and then each sends an event at once; a drain, released with them, takes the ring's two
// events and the releases at that place as they keep them. Many short attempts a round: the
// drain readies the ring, waits until every producer waits for the attempt's start, and starts
// it; the producers wait for it without pause, so that all of them keep their releases (of key
// 0, which the drain looks at first) at the same moment, and the drain's start moves against
// theirs from one attempt to the next; in every fourth attempt the drain starts once the releases
// were sent, so that the full ring surely kept them all. No kept release is handed over after an
// event its producer sent after it (in its attempt, or in an earlier one), and none is lost. With one producer, and with four that keep releases of one
// key, whose records they share: once each, and twice each (beyond the key's records they merge).
TEST(EventRing, NoKeptReleaseIsHandedOverAfterAnEventItsProducerSentLater)
{
    constexpr int kRounds = 1000, kAttempts = 8, kShifts = 32, kShiftStep = 32, kShiftBack = 4;
    // A ring of a few keys: the drain's look over the records is short (under the thread
    // sanitizer, too).
    using Ring = platform::EventRing<Note, 8>;
    constexpr int kKey = 0, kWaitingKey = 7;
    constexpr uint32_t kWaitingDatum = UINT32_MAX;
    // A release's datum: its producer and its attempt.
    const auto datum = [](int producer, int serial) { return uint32_t(producer) << 24 | uint32_t(serial & 0xFFFFFF); };
    struct Case {
        int producers;
        int releasesEach;
    };
    for (const Case c : {Case{1, 1}, Case{4, 1}, Case{4, 2}}) {
        SCOPED_TRACE(std::to_string(c.producers) + " producers, " + std::to_string(c.releasesEach) + " releases each");
        Ring ring(platform::RingCells<2>{});
        // What the drains hand over in an attempt, in order: a release or an event, and its datum.
        struct Handed {
            bool release;
            uint32_t data;
            bool several;  // a key's overflow record
        };
        std::vector<Handed> handed;
        handed.reserve(64);
        const auto take = [&](int most) {
            ring.drain(
                most, Ring::kMaxReleases,
                [&](const Note& n, uint64_t) {
                    if (n.sender >= 0)
                        handed.push_back({!n.on, datum(n.sender, n.serial), false});
                },
                [&](int, uint32_t data, uint64_t, bool several) {
                    if (data != kWaitingDatum)
                        handed.push_back({true, data, several});
                });
        };
        // The attempt readied, the producers that wait for its start, its start.
        std::atomic<int> readied{-1}, waiting{0}, start{-1};
        std::atomic<int> released{0}, sent{0}, kept{0};
        const auto drainAfterReleases = [](int serial) { return serial % 4 == 3; };
        std::atomic<unsigned> spin{0};
        // A pause of `steps` loads, for moving one side's start against the other's.
        const auto pause = [&](int steps) {
            for (int s = 0; s < steps; ++s)
                (void)spin.load(std::memory_order_relaxed);
        };
        const auto shift = [&](int serial) { return (serial % kShifts - kShiftBack) * kShiftStep; };
        // Waits for `done` without pause, giving way now and then (the machine may have fewer
        // cores than threads here).
        const auto await = [](auto done, long giveWayEvery) {
            for (long s = 1; !done(); ++s)
                if (s % giveWayEvery == 0)
                    std::this_thread::yield();
        };
        std::vector<std::function<void(int)>> bodies;
        for (int p = 0; p < c.producers; ++p)
            bodies.push_back([&, p](int round) {
                for (int a = 0; a < kAttempts; ++a) {
                    const int serial = round * kAttempts + a;
                    await([&] { return readied.load(std::memory_order_acquire) == serial; }, 64);
                    waiting.fetch_add(1, std::memory_order_relaxed);
                    await([&] { return start.load(std::memory_order_acquire) == serial; }, 1 << 12);
                    pause(-shift(serial));
                    for (int r = 0; r < c.releasesEach; ++r)
                        if (ring.pushRelease(Note{p, kKey, serial, false}, kKey, datum(p, serial)) ==
                            Ring::Push::Kept)
                            kept.fetch_add(1, std::memory_order_relaxed);
                    released.fetch_add(1, std::memory_order_release);
                    while (ring.push(Note{p, kKey, serial, true}) == Ring::Push::Full)
                        std::this_thread::yield();
                    sent.fetch_add(1, std::memory_order_release);
                }
            });
        int late = 0, lost = 0, attempts = 0, notKept = 0;
        bodies.push_back([&](int round) {
            for (int a = 0; a < kAttempts; ++a) {
                const int serial = round * kAttempts + a;
                // The ring full, and a release waiting at the next place.
                handed.clear();
                waiting.store(0, std::memory_order_relaxed);
                released.store(0, std::memory_order_relaxed);
                sent.store(0, std::memory_order_relaxed);
                const int keptBefore = kept.load(std::memory_order_relaxed);
                for (int f = 0; f < 2; ++f)
                    ring.push(Note{-1, 1, f, true});
                if (ring.pushRelease(Note{-1, kWaitingKey, 0, false}, kWaitingKey, kWaitingDatum) != Ring::Push::Kept)
                    ADD_FAILURE() << "the ring was not full";
                readied.store(serial, std::memory_order_release);
                await([&] { return waiting.load(std::memory_order_relaxed) == c.producers; }, 64);
                start.store(serial, std::memory_order_release);
                if (drainAfterReleases(serial)) {
                    if (!racing::awaitUntil([&] { return released.load(std::memory_order_acquire) == c.producers; }))
                        ADD_FAILURE() << "the producers' releases were not sent";
                } else {
                    pause(shift(serial));
                }
                take(2);
                if (!racing::awaitUntil([&] {
                        take(1);
                        return sent.load(std::memory_order_acquire) == c.producers && ring.position() == ring.end();
                    }))
                    ADD_FAILURE() << "the producers' events did not all arrive";
                take(1 << 20);
                // Each producer's releases that arrived in this attempt, and those that came after
                // its event: in this attempt, or from an earlier one (a release the drains missed
                // waits until a later keep).
                std::vector<bool> eventTaken(size_t(c.producers), false);
                std::vector<int> releases(size_t(c.producers), 0);
                int named = 0;
                for (const Handed& h : handed) {
                    const size_t p = size_t(h.data >> 24);
                    if (!h.release) {
                        eventTaken[p] = true;
                        continue;
                    }
                    const bool ours = (h.data & 0xFFFFFF) == uint32_t(serial & 0xFFFFFF);
                    // An overflow record goes at its latest release's place with the largest
                    // datum of its releases, which names one of its producers but not always the
                    // latest: it may follow that producer's event (a note held longer), but never
                    // waits for a later attempt.
                    late += !ours || (!h.several && eventTaken[p]);
                    releases[p] += ours;
                    named += ours;
                }
                if (c.producers * c.releasesEach <= Ring::kRecordsPerKey) {
                    for (int p = 0; p < c.producers; ++p)
                        lost += releases[size_t(p)] != c.releasesEach;
                } else {
                    // The releases beyond the key's records arrive as one.
                    lost += named < Ring::kRecordsPerKey + 1;
                }
                ++attempts;
                if (drainAfterReleases(serial))
                    notKept += kept.load(std::memory_order_relaxed) - keptBefore != c.producers * c.releasesEach;
            }
        });
        {
            racing::RoundThreads threads(std::move(bodies));
            for (int round = 0; round < kRounds; ++round)
                threads.run(round, "producers and a drain");
        }
        EXPECT_EQ(late, 0) << "kept releases handed over after an event their producer sent later (of " << attempts
                           << " attempts)";
        EXPECT_EQ(lost, 0) << "attempts whose releases did not all arrive";
        EXPECT_EQ(notKept, 0) << "attempts whose drain began after the releases in which the full ring did not keep "
                                 "them all";
    }
}

}  // namespace
