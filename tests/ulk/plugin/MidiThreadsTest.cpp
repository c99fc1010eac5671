// MIDI from threads other than the render's beside the render: a key struck again past a full
// ring, producers that never stop and several producers at once.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "Racing.h"
#include "UlkTestSupport.h"
#include "ulk/plugin/ImplementerConstants.h"

namespace ulk {
namespace {

// A key struck, then from another thread beside renders of 16 frames: a flood that fills the
// ring, the key's note-off (which finds it full) and the key struck again, its note-on repeated
// until it finds room. The release ends only the note struck before it: the key struck again
// sounds until its own note-off, which ends it.
TEST(UlkMidiThreads, AReleaseThatFoundTheRingFullLeavesTheKeyStruckAgainSounding) {
  constexpr UInt32 kKey = 60, kBlock = 16;
  constexpr int kRounds = 1000;
  test::Instrument ulk;
  ulk.preset(119);
  int flooded = 0, cut = 0, hanging = 0;
  // Whether a flood fills the ring depends on how fast the renders drain it meanwhile: the rounds
  // go on past their count until one did, for at most the round's bound more.
  std::chrono::steady_clock::time_point bound;
  int rounds = 0;
  for (;; ++rounds) {
    if (rounds == kRounds) bound = std::chrono::steady_clock::now() + racing::kRoundBound;
    if (rounds >= kRounds && (flooded > 0 || std::chrono::steady_clock::now() > bound)) break;
    ulk.midi(0x90, kKey, 100);
    ulk.render(kBlock, kBlock);
    racing::Barrier start(2);
    std::atomic<bool> sent{false};
    bool full = false;
    std::thread producer([&] {
      start.arrive();
      const uint64_t before = ulk.base().midi().droppedCount();
      for (int i = 0; i < 100000 && !full; ++i) {
        ulk.midi(0xB0, 1, UInt32(i % 128), UInt32(i % kBlock));
        full = ulk.base().midi().droppedCount() != before;
      }
      ulk.midi(0x80, kKey, 0, 0);
      for (uint64_t dropped = ulk.base().midi().droppedCount();; ) {
        ulk.midi(0x90, kKey, 100, 0);
        const uint64_t now = ulk.base().midi().droppedCount();
        if (now == dropped) break;
        dropped = now;
      }
      sent = true;
    });
    start.arrive();
    while (!sent.load()) ulk.render(kBlock, kBlock);
    producer.join();
    flooded += full;
    ulk.render(8 * kBlock, kBlock);
    const auto& held = ulk.engine().voiceManager().heldNotes();
    if (std::count(held.begin(), held.end(), int(kKey)) != 1) ++cut;
    ulk.midi(0x80, kKey, 0);
    ulk.render(kBlock, kBlock);
    if (!ulk.engine().voiceManager().heldNotes().empty()) ++hanging;
  }
  EXPECT_GT(flooded, 0) << "the producer filled the ring";
  EXPECT_EQ(cut, 0) << "of " << rounds << " keys struck again, " << flooded << " beside a full ring";
  EXPECT_EQ(hanging, 0) << "of " << rounds << " notes";
  EXPECT_LT(test::tailSpread(ulk), test::kSilent);
}

// A producer that pushes without pause: each render takes at most what the ring holds.
TEST(UlkMidiThreads, AProducerThatNeverStopsCannotHoldARender) {
  test::Instrument ulk;
  ulk.preset(119);
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> sent{0};
  constexpr uint64_t kBudget = 1'000'000;
  std::thread producer([&] {
    for (uint64_t n = 0; !stop.load(std::memory_order_relaxed) && n < kBudget; ++n) {
      ulk.midi(0xB0, 1, UInt32(n % 128), UInt32(n % 512));
      sent.store(n + 1, std::memory_order_relaxed);
    }
  });
  if (!racing::awaitUntil([&] { return sent.load() >= 2 * kEventQueueCapacity || sent.load() >= kBudget; }))
    racing::failStuck("a producer without pause");
  int most = 0;
  for (int round = 0; round < 20; ++round) {
    ulk.render(512);
    most = std::max(most, ulk.base().midi().lastDrained());
    EXPECT_LE(ulk.base().midi().queue().count(), kEventQueueCapacity);
  }
  stop = true;
  producer.join();
  EXPECT_GT(most, 0);
  EXPECT_LE(most, kEventQueueCapacity);
}

// Three producers send notes, each with a flood of controllers and its note-off, while the render
// runs: no voice is left sounding, and no list is written past its end (AddressSanitizer).
TEST(UlkMidiThreads, ProducersBesideTheRenderLeaveNoVoiceSounding) {
  for (bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "after a reset" : "from the start");
    test::Instrument ulk;
    ulk.preset(119);
    if (reset) {
      ASSERT_EQ(AudioUnitReset(ulk, kAudioUnitScope_Global, 0), noErr);
    }
    std::atomic<int> running{3};
    std::atomic<bool> contained{true};
    std::thread renderer([&] {
      while (running.load() > 0) {
        const auto out = ulk.render(512);
        if (!test::allFinite(out.left) || ulk.base().midi().queue().count() > kEventQueueCapacity)
          contained = false;
      }
    });
    std::vector<std::thread> producers;
    for (int p = 0; p < 3; ++p) {
      producers.emplace_back([&, p] {
        for (int round = 0; round < 100; ++round) {
          // A note of its own each round, so that no two note-offs of one note meet.
          const UInt32 note = UInt32(36 + p * 20 + round % 20);
          const UInt32 at = UInt32(round * 37 % 400);
          ulk.midi(0x90, note, 100, at);
          for (int i = 0; i < 300; ++i) ulk.midi(0xB0, 1, UInt32((i + p) % 128), at + UInt32(i % 50));
          ulk.midi(0x80, note, 0, at + 60);
        }
        --running;
      });
    }
    for (std::thread& t : producers) t.join();
    renderer.join();
    EXPECT_TRUE(contained.load());
    EXPECT_LT(test::tailSpread(ulk), test::kSilent);
    EXPECT_EQ(ulk.engine().soundingVoices(), 0);
  }
}

}  // namespace
}  // namespace ulk
