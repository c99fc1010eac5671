#include <gtest/gtest.h>

#include <vector>

#include "TestHelpers.h"
#include "ulk/engine/MidiDispatcher.h"
#include "ulk/plugin/ImplementerConstants.h"

namespace ulk {
namespace {

// Stands in for the instrument: a learned controller sets the parameter and becomes the last
// touched one, as the host's parameter-set call does.
class RecordingSink : public ControllerSink {
 public:
  explicit RecordingSink(SynthEngine& engine) : engine_(engine) {}
  int lastTouchedParameter() const override { return lastTouched; }
  void setParameterFromController(int index, float value) override {
    sets.push_back({index, value});
    engine_.params().set(index, value);
    lastTouched = index;
  }
  struct Set {
    int index;
    float value;
  };
  std::vector<Set> sets;
  int lastTouched = 0;

 private:
  SynthEngine& engine_;
};

class MidiInput : public ::testing::Test {
 protected:
  MidiInput() : engine(44100), midi(platform::RingCells<kEventQueueCapacity>{}), sink(engine) {
    test::applyValues(engine, test::kDefaultValues);
  }

  // Runs one buffer: the ring into the queue, then per frame the due events and one engine frame.
  void renderBuffer(int frames, std::vector<size_t>* heldPerFrame = nullptr) {
    midi.beginRender(static_cast<uint32_t>(frames));
    for (int i = 0; i < frames; ++i) {
      midi.processFrame(engine, sink);
      if (heldPerFrame) heldPerFrame->push_back(engine.voiceManager().heldNotes().size());
      float l, r;
      engine.process(&l, &r);
    }
  }

  SynthEngine engine;
  MidiDispatcher midi;
  RecordingSink sink;
};

TEST(MidiWord, ChannelInTheLowByte) {
  const uint32_t w = packMidiWord(kStatusController, 5, 74, 100);
  EXPECT_EQ(w, 5u | (0xB0u << 8) | (74u << 16) | (100u << 24));
  EXPECT_EQ(midiChannel(w), 5u);
  EXPECT_EQ(midiStatus(w), kStatusController);
  EXPECT_EQ(midiData1(w), 74u);
  EXPECT_EQ(midiData2(w), 100u);
}

TEST_F(MidiInput, NotesSoundAtTheirOffsets) {
  midi.startNote(60, 100, 10);
  midi.startNote(64, 100, 20);
  std::vector<size_t> held;
  renderBuffer(32, &held);
  for (int i = 0; i < 32; ++i) {
    const size_t expected = i < 10 ? 0 : i < 20 ? 1 : 2;
    EXPECT_EQ(held[i], expected) << "frame " << i;
  }
  EXPECT_TRUE(midi.queue().isEmpty());
}

// An offset at or beyond the buffer is its last frame: the event is handled there, and the
// younger event at frame 10 that it holds back with it, and nothing stays queued.
TEST_F(MidiInput, OffsetsAtOrPastTheBufferEndAreItsLastFrame) {
  for (uint32_t offset : {31u, 32u, 40u, 100000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    MidiDispatcher m(platform::RingCells<kEventQueueCapacity>{});
    SynthEngine e(44100);
    RecordingSink s(e);
    m.startNote(60, 100, offset);
    m.startNote(64, 100, 10);
    m.beginRender(32);
    EXPECT_EQ(m.queue().entry(1).delta, 31) << "offset " << offset;
    for (int i = 0; i < 32; ++i) {
      m.processFrame(e, s);
      EXPECT_EQ(e.voiceManager().heldNotes().size(), i < 31 ? 0u : 2u)
          << "offset " << offset << ", frame " << i;
    }
    EXPECT_TRUE(m.queue().isEmpty()) << offset;
  }
}

TEST_F(MidiInput, OrderOfArrivalAtOneOffset) {
  midi.startNote(60, 100, 5);
  midi.stopNote(60, 5);
  midi.startNote(62, 100, 5);
  std::vector<size_t> held;
  renderBuffer(8, &held);
  EXPECT_EQ(held[4], 0u);
  EXPECT_EQ(held[5], 1u);
  EXPECT_EQ(engine.voiceManager().heldNotes().front(), 62);
  // Voice 0 was released before it made a sound, so it is free again for the third event.
  EXPECT_TRUE(engine.voice(0).gate());
  EXPECT_EQ(engine.voice(0).note(), 62);
  EXPECT_FALSE(engine.voice(1).gate());
}

TEST_F(MidiInput, OlderEventGatesYoungerOne) {
  midi.startNote(60, 100, 20);
  midi.startNote(64, 100, 10);  // due at 10, but waits for the older event
  std::vector<size_t> held;
  renderBuffer(24, &held);
  EXPECT_EQ(held[19], 0u);
  EXPECT_EQ(held[20], 2u);
}

TEST_F(MidiInput, ResetAllControllersDropsNotesButKeepsNoteOffs) {
  midi.startNote(60, 100, 0);
  renderBuffer(4);
  ASSERT_TRUE(engine.voice(0).gate());
  midi.startNote(64, 100, 10);
  midi.controlChange(0, 74, 20, 5);
  midi.stopNote(60, 12);
  midi.resetAllControllers();
  midi.startNote(67, 100, 14);  // after the reset: kept
  midi.beginRender(16);
  EXPECT_EQ(midi.queue().count(), 2);
  std::vector<size_t> held;
  renderBuffer(16, &held);
  EXPECT_EQ(held[11], 1u);
  EXPECT_EQ(held[12], 0u) << "the queued note-off still arrives at its frame";
  EXPECT_EQ(held[13], 0u) << "the dropped note-on never sounds";
  EXPECT_EQ(held[14], 1u);
  EXPECT_EQ(engine.voiceManager().heldNotes().front(), 67);
}

TEST_F(MidiInput, FloodThenNoteOffsNothingSounds) {
  // Twelve notes and a flood of controllers fill the ring; the note-offs that follow do not fit.
  for (int n = 40; n < 52; ++n) midi.startNote(n, 100, 0);
  for (int i = 12; i < kEventQueueCapacity; ++i) midi.controlChange(0, 1, 64, 2);
  EXPECT_EQ(midi.droppedCount(), 0u);
  for (int n = 40; n < 52; ++n) midi.stopNote(n, 3);
  midi.startNote(90, 100, 3);
  EXPECT_EQ(midi.droppedCount(), 1u) << "the note-on; the note-offs are held back";
  EXPECT_TRUE(midi.hasPendingReleases());

  // The queue takes the ring's 500 events; the kept note-offs, which have room of their own, go
  // out at their own frame, after the controllers at frame 2.
  std::vector<size_t> held;
  renderBuffer(512, &held);
  EXPECT_EQ(midi.lastDrained(), kEventQueueCapacity);
  EXPECT_EQ(held[0], 12u);
  EXPECT_EQ(held[2], 12u);
  EXPECT_EQ(held[3], 0u);
  EXPECT_FALSE(midi.hasPendingReleases());
  for (int v = 0; v < SynthEngine::kNumVoices; ++v) EXPECT_FALSE(engine.voice(v).gate()) << v;
  for (int i = 0; i < 20; ++i) renderBuffer(512);
  EXPECT_EQ(engine.soundingVoices(), 0);
}

TEST_F(MidiInput, AKeyStruckTwiceWhoseNoteOffsFoundNoRoomEndsWhole) {
  // The key is struck twice and a third key once; the ring fills, and the two note-offs of the
  // first key, which find no room, are kept each at its place and frame.
  midi.startNote(60, 100, 0);
  midi.startNote(60, 100, 1);
  midi.startNote(64, 100, 1);
  for (int i = 3; i < kEventQueueCapacity; ++i) midi.controlChange(0, 1, 64, 2);
  midi.stopNote(60, 3);
  midi.stopNote(60, 4);
  EXPECT_EQ(midi.droppedCount(), 0u);
  EXPECT_TRUE(midi.hasPendingReleases());

  std::vector<size_t> held;
  renderBuffer(512, &held);
  EXPECT_EQ(held[1], 3u);
  EXPECT_EQ(held[3], 2u) << "each note-off at its own frame";
  EXPECT_EQ(held.back(), 1u) << "only the third key is still held";
  // Its release hands no voice to a key that is no longer held.
  midi.stopNote(64, 0);
  for (int i = 0; i < 20; ++i) renderBuffer(512);
  EXPECT_TRUE(engine.voiceManager().heldNotes().empty());
  EXPECT_EQ(engine.soundingVoices(), 0);
}

// A key struck more often than the ring has records for its releases: the releases beyond them
// are kept as one, which ends every hold of the key, so no hold is left for a later release of
// another key to hand its voice to.
TEST_F(MidiInput, AKeyStruckMoreOftenThanItsReleasesHaveRecordsEndsWhole) {
  constexpr int kStrikes = platform::EventRing<VstMidiEvent>::kRecordsPerKey + 2;
  for (int i = 0; i < kStrikes; ++i) midi.startNote(60, 100, 0);
  midi.startNote(64, 100, 0);
  for (int i = kStrikes + 1; i < kEventQueueCapacity; ++i) midi.controlChange(0, 1, 64, 1);
  for (int i = 0; i < kStrikes; ++i) midi.stopNote(60, 2);
  EXPECT_EQ(midi.droppedCount(), 0u);
  renderBuffer(512);
  ASSERT_EQ(engine.voiceManager().heldNotes().size(), 1u) << "only the other key is held";
  EXPECT_EQ(engine.voiceManager().heldNotes().front(), 64);
  midi.stopNote(64, 0);
  for (int i = 0; i < 20; ++i) renderBuffer(512);
  EXPECT_TRUE(engine.voiceManager().heldNotes().empty());
  EXPECT_EQ(engine.soundingVoices(), 0);
}

// A note-off that found the ring full ends only what was struck before it. Here its earlier
// events take two renders (the first has room for 200 of them); when the key is struck again
// after it, that note-on comes right after the release, at the place the release would have
// taken, and the key sounds on.
TEST_F(MidiInput, AReleaseThatFoundTheRingFullEndsOnlyTheNotesStruckBeforeIt) {
  midi.startNote(60, 100, 0);
  renderBuffer(64);
  ASSERT_EQ(engine.voiceManager().heldNotes().size(), 1u);
  for (int i = 0; i < 300; ++i) midi.controlChange(0, 1, i & 0x7F, 0);
  midi.beginRender(64);  // a render that handles none of its frames keeps these 300 queued
  for (int i = 0; i < kEventQueueCapacity; ++i) midi.controlChange(0, 2, i & 0x7F, 0);
  midi.stopNote(60, 0);  // the ring is full
  EXPECT_TRUE(midi.hasPendingReleases());
  renderBuffer(64);
  EXPECT_EQ(midi.lastDrained(), 200);
  midi.startNote(60, 100, 0);  // struck again: arrives after the release
  std::vector<size_t> held;
  renderBuffer(64, &held);
  EXPECT_EQ(midi.lastDrained(), 301) << "the 300 before the release, then the note-on after it";
  EXPECT_EQ(held[0], 1u) << "released and struck again on one frame";
  EXPECT_EQ(held[63], 1u) << "the key struck again sounds";
  renderBuffer(512);
  EXPECT_EQ(engine.voiceManager().heldNotes().size(), 1u) << "and is held until its own note-off";
  midi.stopNote(60, 0);
  renderBuffer(64);
  EXPECT_TRUE(engine.voiceManager().heldNotes().empty());
}

TEST_F(MidiInput, ARenderTakesOnlyWhatTheQueueHasRoomFor) {
  // A render that handled none of its frames (a buffer layout the instrument cannot fill)
  // keeps 300 events in the queue; of the next 500, 200 fit.
  midi.startNote(60, 100, 50);
  for (int i = 1; i < 300; ++i) midi.controlChange(0, 1, i & 0x7F, 50);
  midi.beginRender(64);
  EXPECT_EQ(midi.queue().count(), 300);
  for (int i = 0; i < kEventQueueCapacity - 1; ++i) midi.controlChange(0, 2, i & 0x7F, 0);
  midi.stopNote(60, 0);  // arrives last; its earlier events do not all fit this render
  EXPECT_EQ(midi.droppedCount(), 0u);
  std::vector<size_t> held;
  renderBuffer(512, &held);
  EXPECT_EQ(midi.lastDrained(), 200);
  EXPECT_EQ(held[49], 0u);
  EXPECT_EQ(held[50], 1u) << "the kept note sounds at its frame";
  EXPECT_EQ(held.back(), 1u) << "its note-off waits in the ring";
  // The rest follow in order once there is room.
  held.clear();
  renderBuffer(512, &held);
  EXPECT_EQ(midi.lastDrained(), 300);
  EXPECT_EQ(held[0], 0u) << "the note-off came after its note";
  EXPECT_TRUE(midi.queue().isEmpty());
}

TEST_F(MidiInput, PitchBendFromMsb) {
  struct Case {
    int lsb, msb;
    float bend;
  };
  const Case cases[] = {{0, 0, -64 / 63.5f}, {127, 64, 0.0f}, {0, 127, 63 / 63.5f}, {5, 96, 32 / 63.5f}};
  for (const auto& c : cases) {
    midi.pitchWheel(3, c.lsb, c.msb, 0);
    renderBuffer(1);
    EXPECT_FLOAT_EQ(engine.pitchBend(), c.bend) << c.msb;
  }
}

TEST_F(MidiInput, ControllerLearning) {
  // Not learning and unmapped: nothing.
  midi.controlChange(0, 74, 64, 0);
  renderBuffer(1);
  EXPECT_TRUE(sink.sets.empty());

  // Learning on, "Cutoff" touched last: controller 74 is bound to it.
  engine.params().set(46, 1.0f);
  sink.lastTouched = 12;
  midi.controlChange(0, 74, 127, 0);
  renderBuffer(1);
  ASSERT_EQ(sink.sets.size(), 1u);
  EXPECT_EQ(sink.sets[0].index, 12);
  EXPECT_FLOAT_EQ(sink.sets[0].value, 1.0f);
  EXPECT_EQ(midi.controllerMap().target(74), 12);

  // Learning off: the mapped controller keeps setting its parameter.
  engine.params().set(46, 0.0f);
  sink.lastTouched = 20;
  midi.controlChange(0, 74, 0, 0);
  renderBuffer(1);
  ASSERT_EQ(sink.sets.size(), 2u);
  EXPECT_EQ(sink.sets[1].index, 12);
  EXPECT_FLOAT_EQ(sink.sets[1].value, 0.0f);
  EXPECT_FLOAT_EQ(engine.params()[12], 0.0f);
}

TEST_F(MidiInput, LearnSwitchItselfAndControllerZero) {
  struct Case {
    int learnSwitch;
    int controller;
  };
  for (const Case c : {Case{46, 0}, Case{37, 7}}) {
    MidiDispatcher m(platform::RingCells<kEventQueueCapacity>{});
    SynthEngine e(44100);
    RecordingSink s(e);
    e.params().set(c.learnSwitch, 1.0f);
    s.lastTouched = c.learnSwitch;  // the switch was the last parameter set
    m.controlChange(0, c.controller, 64, 0);
    m.beginRender(1);
    m.processFrame(e, s);
    EXPECT_EQ(m.controllerMap().target(c.controller), c.learnSwitch);
  }
  // Parameter 0 means unmapped: learning it binds nothing that sets a parameter.
  engine.params().set(46, 1.0f);
  sink.lastTouched = 0;
  midi.controlChange(0, 10, 64, 0);
  renderBuffer(1);
  EXPECT_TRUE(sink.sets.empty());
}

TEST_F(MidiInput, OutOfRangeInputIsContained) {
  engine.params().set(46, 1.0f);
  sink.lastTouched = 12;
  midi.controlChange(0, 128, 64, 0);
  midi.controlChange(0, 255, 64, 0);
  midi.controlChange(0, -1, 64, 0);
  midi.beginRender(1);
  EXPECT_EQ(midi.lastDrained(), 0) << "controllers past 127 are ignored";
  EXPECT_TRUE(midi.queue().isEmpty());
  for (int c = 128; c < ControllerMap::kSize; ++c) EXPECT_EQ(midi.controllerMap().target(c), 0);

  midi.startNote(200, 300, 0);  // masked to 7 bits: note 72, velocity 44
  renderBuffer(1);
  EXPECT_EQ(engine.voice(0).note(), 72);
  EXPECT_NEAR(engine.voice(0).velocity(), 44 / 127.0f, 1e-6f);
}

TEST(ControllerMapState, AssignCopiesAtMost255AndZeroesTheRest) {
  struct Case {
    size_t length;
  };
  for (const Case c : {Case{0}, Case{10}, Case{255}, Case{400}}) {
    ControllerMap map;
    for (int i = 0; i < ControllerMap::kSize; ++i) map.setTarget(i, 9);
    std::vector<uint8_t> data(std::max<size_t>(c.length, 1));
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i % 40 + 1);
    map.assign(data.data(), c.length);
    const auto bytes = map.bytes();
    for (size_t i = 0; i < bytes.size(); ++i) {
      ASSERT_EQ(bytes[i], i < c.length ? data[i] : 0) << "length " << c.length << " entry " << i;
    }
  }
}

}  // namespace
}  // namespace ulk
