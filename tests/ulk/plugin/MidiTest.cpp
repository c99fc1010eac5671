#include <string>
#include <vector>

#include "UlkTestSupport.h"
#include "ulk/plugin/ImplementerConstants.h"

namespace ulk {
namespace {

TEST(UlkMidi, FloodThenNoteOffsNothingSounds) {
  test::Instrument ulk;
  ulk.preset(119);
  for (int n = 40; n < 52; ++n) ulk.midi(0x90, n, 100);
  for (int i = 0; i < 700; ++i) ulk.midi(0xB0, 1, i & 0x7F, 5);
  for (int n = 40; n < 52; ++n) ulk.midi(0x80, n, 0, 20);
  EXPECT_GT(ulk.base().midi().droppedCount(), 0u);
  ulk.render(4);  // the notes sound; the controllers wait for frame 5, the note-offs behind them
  EXPECT_EQ(ulk.engine().soundingVoices(), 6);
  ulk.render(508);
  for (int v = 0; v < SynthEngine::kNumVoices; ++v) EXPECT_FALSE(ulk.engine().voice(v).gate()) << v;
  auto out = ulk.render(44100);
  EXPECT_EQ(ulk.engine().soundingVoices(), 0);
  double late = 0;
  for (size_t i = 22050; i < out.left.size(); ++i) late = std::max(late, double(std::fabs(out.left[i] - out.left[22049])));
  EXPECT_LT(late, 1e-5) << "nothing sounds";
}

TEST(UlkMidi, ResetAllControllersDropsPendingNotes) {
  test::Instrument ulk;
  ulk.preset(119);
  ulk.midi(0x90, 60, 100, 300);
  ulk.midi(0xB0, 121, 0, 0);
  ulk.render(1024);
  EXPECT_EQ(ulk.engine().soundingVoices(), 0);
}

// A note-on late in the block, a flood of controllers and the note's note-off before one render.
// The note sounds, and ends.
TEST(UlkMidi, AFloodPastTheRingLeavesNoNoteSounding) {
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
    ulk.midi(0x90, 60, 110, 400);
    for (int i = 0; i < c.controllers; ++i) ulk.midi(0xB0, 1, UInt32(i % 128), UInt32(400 + i % 80));
    ulk.midi(0x80, 60, 0, 480);
    const auto out = ulk.render(512);
    EXPECT_GT(test::peak(out.left, 400, 512), 1e-3) << "the note sounds";
    EXPECT_LT(test::tailSpread(ulk), test::kSilent) << "and ends";
    EXPECT_EQ(ulk.engine().soundingVoices(), 0);
    if (c.controllers + 2 <= kEventQueueCapacity) {
      EXPECT_EQ(ulk.base().midi().droppedCount(), dropped);
    }
  }
}

// A 31 ms note: its note-on, a number of controllers and its note-off on the render's last
// frame. When the controllers fill the ring, the note-off is held back and goes out on that same
// last frame: the note is heard as when everything fits, and nothing is counted as lost.
TEST(UlkMidi, AReleaseThatFoundTheRingFullEndsTheNoteOnTheRendersLastFrame) {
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
    ulk.midi(0x90, 60, 110, 0);
    for (int i = 0; i < controllers; ++i) ulk.midi(0xB0, 1, UInt32(i % 128), 0);
    ulk.midi(0x80, 60, 0, kBlock - 1);
    const auto note = ulk.render(kBlock, kBlock);
    EXPECT_EQ(ulk.base().midi().droppedCount(), dropped) << "nothing lost";
    EXPECT_LT(test::tailSpread(ulk), test::kSilent) << "the note ends";
    heard[full] = note.left;
  }
  const double fits = test::peak(heard[0]), full = test::peak(heard[1]);
  EXPECT_GT(fits, 0.01);
  EXPECT_GT(full, 0.9 * fits) << "the note is heard with its level";
  EXPECT_EQ(heard[1], heard[0]) << "released on the same frame";
}

TEST(UlkMidi, ControllerLearningThroughTheHost) {
  test::Instrument ulk;
  AUNotificationLogClear();
  ulk.set(46, 1.0f);  // learn on
  ulk.set(12, 0.5f);  // "Cutoff" is the last touched parameter
  ulk.midi(0xB0, 74, 64);
  ulk.render(64);
  EXPECT_EQ(ulk.base().controllerMap().target(74), 12);
  EXPECT_FLOAT_EQ(ulk.get(12), 64.0f / 127.0f);
  EXPECT_FLOAT_EQ(ulk.engine().params()[12], 64.0f / 127.0f);
  EXPECT_GT(AUNotificationLogCount(), 0u) << "the view hears the change";

  ulk.set(46, 0.0f);
  ulk.set(20, 0.1f);
  ulk.midi(0xB0, 74, 127);
  ulk.render(64);
  EXPECT_FLOAT_EQ(ulk.get(12), 1.0f);
  EXPECT_FLOAT_EQ(ulk.get(20), 0.1f) << "a learned controller keeps its parameter";
  EXPECT_EQ(ulk.base().controllerMap().target(74), 12);

  // A learned "Number of voices" goes through the same conversion as a host set.
  ulk.set(46, 1.0f);
  ulk.set(42, 0.0f);
  ulk.midi(0xB0, 20, 127);
  ulk.render(64);
  EXPECT_EQ(ulk.base().controllerMap().target(20), 42);
  EXPECT_FLOAT_EQ(ulk.get(42), 1.0f);
  EXPECT_FLOAT_EQ(ulk.engine().params()[42], 0.2f);
}

}  // namespace
}  // namespace ulk
