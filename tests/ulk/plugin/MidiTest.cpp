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
