/*
 * Sends note-ons and note-offs straight to the engine and checks which voice a key gets, which one
 * is taken when none is free, and which held key gets a voice back. The checks read gates and note
 * numbers, not audio. With the default values six voices are in use, and the frames rendered
 * between events matter, since the choice depends on whether a voice still sounds.
 */
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "ulk/engine/SynthEngine.h"

namespace ulk {
namespace {

class VoiceAllocation : public ::testing::Test {
 protected:
  VoiceAllocation() : engine(44100) { test::applyValues(engine, test::kDefaultValues); }

  void frames(int n) { test::render(engine, n); }
  // Looks for an open gate as well as the note number, so a voice in its release does not count;
  // -1 means the key has no voice.
  int voiceOf(int note) const {
    for (int i = 0; i < SynthEngine::kNumVoices; ++i) {
      if (engine.voice(i).gate() && engine.voice(i).note() == note) return i;
    }
    return -1;
  }

  SynthEngine engine;
};

TEST_F(VoiceAllocation, SeventhKeyTakesVoiceZeroAndGivesItBack) {
  for (int n = 60; n < 66; ++n) engine.setNoteOn(n, 0, 1.0f);
  for (int n = 60; n < 66; ++n) EXPECT_EQ(voiceOf(n), n - 60);
  frames(100);
  engine.setNoteOn(66, 0, 1.0f);
  EXPECT_EQ(voiceOf(66), 0);
  EXPECT_EQ(voiceOf(60), -1);
  frames(2000);
  // Read after 2000 frames, well past the attack of key 66, so that a restarted envelope would
  // show as a changed state.
  const Adsr::State before = engine.voice(0).envelope().state();
  engine.setNoteOff(66, 0);
  EXPECT_EQ(engine.voice(0).note(), 60);
  EXPECT_TRUE(engine.voice(0).gate());
  EXPECT_EQ(engine.voice(0).envelope().state(), before) << "no new attack";
  EXPECT_EQ(engine.soundingVoices(), 6);
}

TEST_F(VoiceAllocation, ReleasingWithMoreKeysThanVoicesHandsOverToMostRecentDisplaced) {
  for (int n = 60; n < 68; ++n) engine.setNoteOn(n, 0, 1.0f);  // 66 and 67 displaced 60 and 61
  engine.setNoteOff(63, 0);
  // Held: 67 66 65 64 62 61 60: index 5 is 61, the most recent displaced key.
  EXPECT_NE(voiceOf(61), -1);
  EXPECT_EQ(voiceOf(63), -1);
}

TEST_F(VoiceAllocation, OneVoiceReturnsToPreviousKey) {
  // Set before the first note-on, since a new voice count takes effect only there.
  engine.params().set(42, 5.0f / 5.0f);
  for (int n : {60, 62, 64}) {
    engine.setNoteOn(n, 0, 1.0f);
    EXPECT_EQ(voiceOf(n), 0);
  }
  EXPECT_EQ(engine.voiceManager().activeVoices(), 1);
  engine.setNoteOff(64, 0);
  EXPECT_EQ(voiceOf(62), 0);
  engine.setNoteOff(62, 0);
  EXPECT_EQ(voiceOf(60), 0);
  engine.setNoteOff(60, 0);
  EXPECT_FALSE(engine.voice(0).gate());
}

TEST_F(VoiceAllocation, SilentVoiceFirstThenOldestReleased) {
  engine.setNoteOn(60, 0, 1.0f);
  frames(500);
  engine.setNoteOff(60, 0);
  frames(10);  // voice 0 is releasing, not silent
  engine.setNoteOn(62, 0, 1.0f);
  EXPECT_EQ(voiceOf(62), 1) << "a fully silent voice comes first";

  SynthEngine e(44100);
  test::applyValues(e, test::kDefaultValues);
  e.params().set(23, 0.6f);  // long release: every voice still sounds
  for (int n = 60; n < 66; ++n) e.setNoteOn(n, 0, 1.0f);
  test::render(e, 500);
  for (int n = 60; n < 66; ++n) e.setNoteOff(n, 0);
  test::render(e, 100);
  // If one voice had already gone silent it would be chosen first, and the order checked below
  // would mean nothing.
  ASSERT_EQ(e.soundingVoices(), 6);
  e.setNoteOn(70, 0, 1.0f);
  EXPECT_TRUE(e.voice(0).gate());
  EXPECT_EQ(e.voice(0).note(), 70) << "voice of the oldest released note";
  e.setNoteOn(71, 0, 1.0f);
  EXPECT_EQ(e.voice(1).note(), 71) << "then the first released voice";
}

TEST_F(VoiceAllocation, VoiceCountIndexTable) {
  struct Case {
    float index;
    int voices;
  };
  const Case cases[] = {{0, 6}, {1, 5}, {2, 4}, {3, 3}, {4, 2}, {5, 1}};
  for (const auto& c : cases) {
    SynthEngine e(44100);
    test::applyValues(e, test::kDefaultValues);
    // The parameter holds the index divided by 5: index 2 is stored as 0.4 and gives 4 voices.
    // Twelve keys then exceed every count in the table.
    e.params().set(42, c.index / 5.0f);
    for (int n = 40; n < 52; ++n) e.setNoteOn(n, 0, 1.0f);
    test::render(e, 200);
    EXPECT_EQ(e.voiceManager().activeVoices(), c.voices) << c.index;
    EXPECT_EQ(e.soundingVoices(), c.voices) << c.index;
  }
}

TEST_F(VoiceAllocation, ChangingTheVoiceCountReleasesHeldKeysAtNextNoteOn) {
  for (int n = 60; n < 63; ++n) engine.setNoteOn(n, 0, 1.0f);
  engine.params().set(42, 2.0f / 5.0f);
  EXPECT_EQ(voiceOf(61), 1) << "nothing changes before the next note-on";
  engine.setNoteOn(70, 0, 1.0f);
  EXPECT_EQ(engine.voiceManager().activeVoices(), 4);
  for (int n = 60; n < 63; ++n) EXPECT_EQ(voiceOf(n), -1) << n;
  EXPECT_NE(voiceOf(70), -1);
  // The released keys leave the held list too; only 70 remains.
  EXPECT_EQ(engine.voiceManager().heldNotes().size(), 1u);
}

TEST_F(VoiceAllocation, HeldNotesStayBounded) {
  // Each of the 12 keys is struck 83 or 84 times with no note-off between.
  for (int i = 0; i < 1000; ++i) engine.setNoteOn(60 + i % 12, 0, 1.0f);
  EXPECT_LE(engine.voiceManager().heldNotes().size(), 256u);
  for (int n = 60; n < 72; ++n) {
    // 200 note-offs outnumber the strikes of any key, so the surplus ones find nothing to release
    // and must do no harm.
    for (int i = 0; i < 200; ++i) engine.setNoteOff(n, 0);
  }
  test::render(engine, 44100);
  EXPECT_EQ(engine.soundingVoices(), 0);
}

}  // namespace
}  // namespace ulk
