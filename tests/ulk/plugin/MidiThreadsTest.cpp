// MIDI from threads other than the render's: floods past the ring's capacity, right after a
// reset, producers that never stop and several producers beside the render.
#include <algorithm>
#include <atomic>
#include <thread>

#include "UlkTestSupport.h"
#include "ulk/plugin/ImplementerConstants.h"

namespace ulk {
namespace {

// The spread of the output over its last half second after two seconds: 0 when nothing sounds
// (a constant offset of the output stage is no sound).
double TailSpread(test::Instrument& ulk) {
  const auto out = ulk.render(88200);
  const auto [lo, hi] = std::minmax_element(out.left.begin() + 66150, out.left.end());
  return double(*hi) - double(*lo);
}

constexpr double kSilent = 1e-5;

// A note-on late in the block, a flood of controllers and the note's note-off, all from another
// thread before one render. The note sounds, and ends.
TEST(UlkMidiThreads, AFloodPastTheRingLeavesNoNoteSounding) {
  const struct {
    const char* what;
    bool reset;
    int controllers;
  } cases[] = {{"flood", false, 1000}, {"after a reset", true, 498}, {"flood after a reset", true, 1000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::Instrument ulk;
    ulk.preset(119);
    ulk.render(512);
    if (c.reset) {
      ASSERT_EQ(AudioUnitReset(ulk, kAudioUnitScope_Global, 0), noErr);
    }
    const uint64_t dropped = ulk.base().midi().droppedCount();
    std::thread producer([&] {
      ulk.midi(0x90, 60, 110, 400);
      for (int i = 0; i < c.controllers; ++i) ulk.midi(0xB0, 1, UInt32(i % 128), UInt32(400 + i % 80));
      ulk.midi(0x80, 60, 0, 480);
    });
    producer.join();
    const auto out = ulk.render(512);
    EXPECT_GT(test::peak(out.left, 400, 512), 1e-3) << "the note sounds";
    EXPECT_LT(TailSpread(ulk), kSilent) << "and ends";
    EXPECT_EQ(ulk.engine().soundingVoices(), 0);
    if (c.controllers + 2 <= kEventQueueCapacity) {
      EXPECT_EQ(ulk.base().midi().droppedCount(), dropped);
    }
  }
}

// A 31 ms note from another thread: its note-on, a number of controllers and its note-off on
// the render's last frame. When the controllers fill the ring, the note-off is held back and
// goes out on that same last frame: the note is heard as when everything fits, and nothing is
// counted as lost.
TEST(UlkMidiThreads, AReleaseThatFoundTheRingFullEndsTheNoteOnTheRendersLastFrame) {
  constexpr UInt32 kBlock = 1367;  // 31 ms
  std::vector<float> heard[2];
  for (int full = 0; full < 2; ++full) {
    SCOPED_TRACE(full ? "ring full" : "everything fits");
    test::Instrument ulk(false);
    UInt32 maxFrames = 4096;
    ASSERT_EQ(AudioUnitSetProperty(ulk, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0,
                                   &maxFrames, sizeof(maxFrames)),
              noErr);
    ASSERT_EQ(AudioUnitInitialize(ulk), noErr);
    ulk.preset(119);
    ulk.render(2048, kBlock);
    const uint64_t dropped = ulk.base().midi().droppedCount();
    const int controllers = full ? kEventQueueCapacity - 1 : 10;
    std::thread producer([&] {
      ulk.midi(0x90, 60, 110, 0);
      for (int i = 0; i < controllers; ++i) ulk.midi(0xB0, 1, UInt32(i % 128), 0);
      ulk.midi(0x80, 60, 0, kBlock - 1);
    });
    producer.join();
    const auto note = ulk.render(kBlock, kBlock);
    EXPECT_EQ(ulk.base().midi().droppedCount(), dropped) << "nothing lost";
    EXPECT_LT(TailSpread(ulk), kSilent) << "the note ends";
    heard[full] = note.left;
  }
  const double fits = test::peak(heard[0]), full = test::peak(heard[1]);
  EXPECT_GT(fits, 0.01);
  EXPECT_GT(full, 0.9 * fits) << "the note is heard with its level";
  EXPECT_EQ(heard[1], heard[0]) << "released on the same frame";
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
  while (sent.load() < 2 * kEventQueueCapacity && sent.load() < kBudget) std::this_thread::yield();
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
    EXPECT_LT(TailSpread(ulk), kSilent);
    EXPECT_EQ(ulk.engine().soundingVoices(), 0);
  }
}

}  // namespace
}  // namespace ulk
