// The instrument fixture through the music-device calls: notes sound at their sample offsets,
// at their pitch, and stop at their note-offs.
#include "AuTestSupport.h"

#include <cmath>

namespace {

// Sends MIDI to the synth unit, renders it in 512-frame blocks at 48 kHz and measures the left
// channel gathered so far: where sound starts and stops, its peak and its pitch. An event's offset
// counts from the start of the next block rendered, so its place in the recording is that offset
// plus the frames already gathered. The last test reads parameter properties and needs no render.
constexpr UInt32 kBlock = 512;
constexpr Float64 kRate = 48000.0;

struct SynthRig {
  autest::Unit unit{autest::testSynth()};
  std::vector<Float32> left;

  SynthRig() {
    // The format is set first, while the unit is still uninitialized.
    EXPECT_EQ(autest::setStreamFormat(unit, kAudioUnitScope_Output, kRate), noErr);
    EXPECT_EQ(AudioUnitInitialize(unit), noErr);
  }
  void renderBlocks(int blocks) {
    autest::StereoBuffers buffers(kBlock);
    for (int b = 0; b < blocks; ++b) {
      // The frames gathered so far serve as the sample time, so time runs on across calls. A
      // failed ASSERT leaves only this function, and the test goes on with a shorter recording.
      ASSERT_EQ(autest::render(unit, buffers, kBlock, Float64(left.size())), noErr);
      left.insert(left.end(), buffers.left(), buffers.left() + kBlock);
    }
  }
};

// A voice starts at phase 0, so its first sample is 0 and the sound shows one frame later.
int onset(const std::vector<Float32>& x, size_t from = 0);

int firstNonSilent(const std::vector<Float32>& x, size_t from = 0) {
  for (size_t i = from; i < x.size(); ++i) {
    if (std::fabs(x[i]) > 1e-6f) return static_cast<int>(i);
  }
  return -1;
}

int onset(const std::vector<Float32>& x, size_t from) {
  const int first = firstNonSilent(x, from);
  // Silence stays -1 and is not shifted to -2.
  return first < 0 ? -1 : first - 1;
}

// Frequency from the count of rising zero crossings over [from, to).
double frequency(const std::vector<Float32>& x, size_t from, size_t to) {
  int crossings = 0;
  size_t first = 0, last = 0;
  // Starts one past from because each step looks back at x[i - 1].
  for (size_t i = from + 1; i < to; ++i) {
    if (x[i - 1] < 0 && x[i] >= 0) {
      if (crossings == 0) first = i;
      last = i;
      ++crossings;
    }
  }
  // Two crossings are needed to span one period. With a single one, last - first would be 0, a
  // division by zero.
  if (crossings < 2) return 0;
  // n crossings enclose n - 1 periods. At 440 Hz, 11 crossings lie about 1091 frames apart: 10 *
  // 48000 / 1091 is about 440.
  return (crossings - 1) * kRate / double(last - first);
}

TEST(TestSynth, MidiBeforeInitialisationIsRefused) {
  autest::Unit unit(autest::testSynth());
  EXPECT_EQ(MusicDeviceMIDIEvent(unit, 0x90, 60, 100, 0), kAudioUnitErr_Uninitialized);
  MusicDeviceNoteParams params{2, 60, 100, {}};
  NoteInstanceID id = 0;
  EXPECT_EQ(MusicDeviceStartNote(unit, 0xFFFFFFFFu, 0, &id, 0, &params),
            kAudioUnitErr_Uninitialized);
}

TEST(TestSynth, NoteSoundsFromItsOffsetAtItsPitch) {
  SynthRig rig;
  // With one block already rendered, offset 300 has to land at 812 in the recording, not at 300.
  rig.renderBlocks(1);
  // A note on 300 frames into the second block.
  ASSERT_EQ(MusicDeviceMIDIEvent(rig.unit, 0x90, 69, 127, 300), noErr);
  rig.renderBlocks(8);
  EXPECT_EQ(onset(rig.left), static_cast<int>(kBlock + 300));
  EXPECT_NEAR(frequency(rig.left, kBlock + 300, rig.left.size()), 440.0, 1.0);
  // Default level 0.5 at full velocity.
  float peak = 0;
  for (float s : rig.left) peak = std::max(peak, std::fabs(s));
  EXPECT_NEAR(peak, 0.5f, 0.01f);
}

TEST(TestSynth, NoteOffAndVelocityZeroStopAtTheirOffsets) {
  const struct {
    const char* what;
    UInt32 status;
    UInt32 velocity;
  } cases[] = {{"note off", 0x80, 64}, {"note on, velocity 0", 0x90, 0}};
  for (const auto& c : cases) {
    SynthRig rig;
    ASSERT_EQ(MusicDeviceMIDIEvent(rig.unit, 0x90, 81, 100, 10), noErr);
    ASSERT_EQ(MusicDeviceMIDIEvent(rig.unit, c.status, 81, c.velocity, 400), noErr);
    rig.renderBlocks(2);
    EXPECT_EQ(onset(rig.left), 10) << c.what;
    // Frame 399 is the last before the note's end, so a stop that comes early fails here and one
    // that comes late fails on the next line.
    EXPECT_NE(rig.left[399], 0.0f) << c.what;
    EXPECT_EQ(firstNonSilent(rig.left, 400), -1) << c.what;
    // Only 390 frames sound, about seven periods, so rounding crossings to whole frames weighs
    // more than in a long recording. Hence the wider tolerance.
    EXPECT_NEAR(frequency(rig.left, 10, 400), 880.0, 15.0) << c.what;
  }
}

TEST(TestSynth, OffsetsBeyondTheBlockWaitForTheNextOne) {
  SynthRig rig;
  // Frame 532: the first block must stay silent and the note start 20 frames into the second.
  ASSERT_EQ(MusicDeviceMIDIEvent(rig.unit, 0x90, 60, 100, kBlock + 20), noErr);
  rig.renderBlocks(2);
  EXPECT_EQ(onset(rig.left), static_cast<int>(kBlock + 20));
}

TEST(TestSynth, TwoNotesSoundTogetherAndAllNotesOffSilences) {
  SynthRig rig;
  ASSERT_EQ(MusicDeviceMIDIEvent(rig.unit, 0x90, 57, 127, 0), noErr);
  ASSERT_EQ(MusicDeviceMIDIEvent(rig.unit, 0x90, 69, 127, 0), noErr);
  rig.renderBlocks(4);
  float peak = 0;
  for (float s : rig.left) peak = std::max(peak, std::fabs(s));
  // One note at full velocity peaks at 0.5, so a peak above 0.8 takes both.
  EXPECT_GT(peak, 0.8f);
  // Controller 123 is MIDI's all notes off. At offset 0 it leaves no sound anywhere in the next
  // block.
  ASSERT_EQ(MusicDeviceMIDIEvent(rig.unit, 0xB0, 123, 0, 0), noErr);
  const size_t before = rig.left.size();
  rig.renderBlocks(1);
  EXPECT_EQ(firstNonSilent(rig.left, before), -1);
}

TEST(TestSynth, ParametersHaveNamesUnitsAndTexts) {
  autest::Unit unit(autest::testSynth());
  AudioUnitParameterInfo info{};
  UInt32 size = sizeof(info);
  ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, 1,
                                 &info, &size),
            noErr);
  EXPECT_STREQ(info.name, "Tune");
  EXPECT_EQ(info.unit, kAudioUnitParameterUnit_Cents);
  EXPECT_EQ(info.minValue, -1200.0f);
  Float32 value = 50;
  // Asks for the text of parameter 1. The unit fills in outString, which the caller then owns and
  // has to release.
  AudioUnitParameterStringFromValue request{1, &value, nullptr};
  size = sizeof(request);
  ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterStringFromValue,
                                 kAudioUnitScope_Global, 0, &request, &size),
            noErr);
  char text[32] = {};
  CFStringGetCString(request.outString, text, sizeof(text), kCFStringEncodingUTF8);
  CFRelease(request.outString);
  EXPECT_STREQ(text, "+50 ct");
  // The request structure's own size: one byte less is refused.
  size = sizeof(request) - 1;
  EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterStringFromValue,
                                 kAudioUnitScope_Global, 0, &request, &size),
            kAudioUnitErr_InvalidPropertyValue);
}

}  // namespace
