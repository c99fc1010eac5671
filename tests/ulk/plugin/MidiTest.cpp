#include <string>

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

// An offset at or beyond the render is taken as its last frame: a controller far ahead holds
// the note-on that follows it only to the end of the render, and nothing stays queued.
TEST(UlkMidi, OffsetsAtOrBeyondTheRenderAreItsLastFrame) {
  for (UInt32 offset : {512u, 100000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    SCOPED_TRACE("controller at " + std::to_string(offset));
    test::Instrument ulk;
    ulk.preset(119);
    ulk.render(2048);  // let the low cut settle
    ulk.midi(0xB0, 1, 5, offset);
    ulk.midi(0x90, 60, 100, 10);
    const auto first = ulk.render(512);
    double before = 0;
    for (size_t i = 0; i < 511; ++i) before = std::max(before, double(std::fabs(first.left[i] - first.left[0])));
    EXPECT_LT(before, 1e-5) << "the note waits behind the older controller";
    EXPECT_TRUE(ulk.base().midi().queue().isEmpty());
    const auto later = ulk.render(10240);
    EXPECT_GT(test::rms(later.left, 0, 512), 0.01) << "sounding from the next render";
    EXPECT_GT(test::rms(later.left, 9728), 0.01) << "and 0.23 s later";
  }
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
