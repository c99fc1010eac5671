// The instrument fixture's note queue, driven as its render drives it: events applied at their
// frames, the releases that found the ring full among them at the places they would have taken.
// A sender may land while a render runs, after its drain (a step run there stands for a sender on
// another thread); a release must still end its own note and no later one.
#include "tests/fixtures/testsynth/NoteQueue.h"
#include "Racing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <iterator>
#include <map>
#include <thread>

namespace {

using testsynth::NoteQueue;

constexpr uint32_t kFrames = 512;
// Fillers: releases of a note that is never struck.
constexpr uint8_t kFiller = 0;

// The voices: for each sounding note, its note-on's arrival number.
struct Synth {
  NoteQueue queue;
  std::map<uint8_t, uint32_t> sounding;

  // One render of kFrames; `between` runs after the drain.
  void render(const std::function<void()>& between = {}) {
    queue.BeginRender();
    if (between) between();
    NoteQueue::Event e;
    while (queue.NextDue(kFrames - 1, e)) apply(e);
    queue.EndRender(kFrames);
  }
  void apply(const NoteQueue::Event& e) {
    for (auto it = sounding.begin(); it != sounding.end();)
      it = e.Ends(it->first, it->second) ? sounding.erase(it) : std::next(it);
    if (e.velocity != 0) sounding[e.note] = e.arrival;
  }
  void fill(int count) {
    for (int i = 0; i < count; ++i) queue.Add(0, kFiller, 0);
  }
};

TEST(TestSynthNotes, ANoteStruckAndReleasedPastAFullRingWhileARenderRunsEnds) {
  Synth synth;
  // A full ring and a release waiting behind it.
  synth.fill(NoteQueue::kCapacity);
  synth.queue.Add(0, 1, 0);
  // While the render runs, after its drain, a sender strikes a note, fills the ring again and
  // releases the note: that release waits behind its note-on.
  synth.render([&] {
    synth.queue.Add(0, 60, 100);
    synth.fill(NoteQueue::kCapacity - 1);
    synth.queue.Add(0, 60, 0);
  });
  EXPECT_TRUE(synth.sounding.empty());
  synth.render();
  EXPECT_EQ(synth.sounding.count(60), 0u) << "the note sounds for good: its release went before it";
  synth.render();
  EXPECT_TRUE(synth.sounding.empty());
}

TEST(TestSynthNotes, AReleaseWaitsForItsNoteOnKeptForALaterRender) {
  Synth synth;
  // Struck in the second render, released past a full ring in the first.
  synth.queue.Add(kFrames + 100, 60, 100);
  synth.fill(NoteQueue::kCapacity - 1);
  synth.queue.Add(kFrames + 200, 60, 0);
  synth.render();
  EXPECT_TRUE(synth.sounding.empty());
  synth.render();
  EXPECT_EQ(synth.sounding.count(60), 0u) << "the note sounds for good: its release went before it";
}

// 200 note-ons kept for a render hold back the ring's draining, so that a note struck after a
// release that is still waiting reaches the render that takes the release, and plays first.
TEST(TestSynthNotes, AReleaseEndsNoNoteOnOfItsNoteThatArrivedAfterIt) {
  Synth synth;
  for (int i = 0; i < 200; ++i) synth.queue.Add(kFrames + 88, uint8_t(10 + i % 10), 100);
  synth.render();
  synth.queue.Add(0, 60, 100);
  synth.fill(NoteQueue::kCapacity - 1);
  synth.queue.Add(0, 60, 0);  // waits behind a full ring
  synth.render();             // room for 56: the note-on, not all it waits for
  EXPECT_EQ(synth.sounding.count(60), 1u) << "cut before its release";
  synth.queue.Add(0, 60, 100);  // struck again, after the waiting release
  synth.render();               // takes the release
  ASSERT_EQ(synth.sounding.count(60), 1u) << "the release ended the note struck after it";
  EXPECT_EQ(synth.sounding[60], uint32_t(200 + NoteQueue::kCapacity)) << "not the note struck again";
}

// A note struck at a late frame, then more of its releases past a full ring than its key has
// records for, the latest of them at an earlier frame: the record that stands for the rest
// still ends the note, at the latest frame among them, and no note is left sounding.
TEST(TestSynthNotes, ReleasesMergedPastAFullRingEndTheirNoteAtTheLatestFrameAmongThem) {
  Synth synth;
  synth.fill(NoteQueue::kCapacity - 1);
  synth.queue.Add(400, 60, 100);  // the ring's last cell
  for (int i = 0; i < 4; ++i) synth.queue.Add(5, 60, 0);  // the key's own records
  synth.queue.Add(400, 60, 0);  // merged: the note's own release
  synth.queue.Add(5, 60, 0);    // merged, the latest arrival, at an earlier frame
  synth.render();
  EXPECT_TRUE(synth.sounding.empty()) << "the note struck at frame 400 is left sounding";
  synth.render();
  EXPECT_TRUE(synth.sounding.empty());
}

TEST(TestSynthNotes, AnAllNotesOffPastAFullRingEndsTheNotesStruckBeforeIt) {
  Synth synth;
  synth.queue.Add(0, 60, 100);
  synth.queue.Add(0, 64, 100);
  synth.fill(NoteQueue::kCapacity - 2);
  synth.queue.AddAllNotesOff();
  synth.render([&] { synth.queue.Add(0, 67, 100); });
  EXPECT_TRUE(synth.sounding.empty());
  synth.render();
  EXPECT_EQ(synth.sounding.size(), 1u);
  EXPECT_EQ(synth.sounding.count(67), 1u);
}

// Two senders strike and release notes past a full ring while the render runs, all three
// released together; once they stop and the render has caught up, no note may still sound.
TEST(TestSynthNotes, TwoSendersPastAFullRingLeaveNoNoteSounding) {
  constexpr int kRounds = 40;
  constexpr int kPairs = 2000;
  int left = 0;
  for (int round = 0; round < kRounds; ++round) {
    Synth synth;
    racing::Barrier start(3);
    std::atomic<int> done{0};
    auto send = [&](uint8_t firstNote) {
      start.arrive();
      for (int i = 0; i < kPairs; ++i) {
        const uint8_t note = uint8_t(firstNote + i % 20);
        synth.queue.Add(uint32_t(i % kFrames), note, 100);
        synth.fill(3);
        synth.queue.Add(uint32_t(i % kFrames), note, 0);
      }
      done.fetch_add(1);
    };
    std::thread a(send, uint8_t(30)), b(send, uint8_t(60));
    start.arrive();
    while (done.load() < 2) synth.render();
    // Caught up: what was sent is drained, its releases taken.
    for (int i = 0; i < 2 * NoteQueue::kCapacity; ++i) synth.render();
    a.join();
    b.join();
    left += int(synth.sounding.size());
  }
  EXPECT_EQ(left, 0) << "notes still sounding after " << kRounds << " rounds";
}

}  // namespace
