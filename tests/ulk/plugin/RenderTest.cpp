/*
 * Drives the instrument as a host would, with presets, parameter sets, MIDI, tempo callbacks and
 * scheduled events, then measures the rendered samples or reads the engine's state. Each case
 * opens its own instrument, so nothing carries over between cases. Input is queued first and takes
 * effect in the render that follows, with frame offsets counted from the start of that render.
 * Tests of scheduled values compare the value the host reads with the one the engine plays, as the
 * two must agree.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "UlkTestSupport.h"

namespace ulk {
namespace {

// The tests rely on this preset's settings, such as chorus off, and override single parameters
// after selecting it.
constexpr SInt32 kDefaultPreset = 119;

TEST(UlkRender, DefaultPresetPlaysA440) {
  test::Instrument ulk;
  ASSERT_EQ(ulk.preset(kDefaultPreset), noErr);
  ASSERT_EQ(ulk.midi(0x90, 69, 100), noErr);
  auto out = ulk.render(44100);
  // Skips the first 4410 frames (0.1 s) so that the note's onset does not disturb the measurement;
  // MIDI note 69 is A at 440 Hz.
  EXPECT_NEAR(test::zeroCrossingFrequency(out.left, 4410, out.left.size(), 44100), 440.0, 0.5);
  EXPECT_GT(test::rms(out.left, 4410), 0.01);
  EXPECT_EQ(out.left, out.right) << "chorus off: both channels alike";
}

TEST(UlkRender, NotesStartAtTheirOffsets) {
  struct Case {
    UInt32 block, offset;
  };
  // Each offset lies inside its block, since the event belongs to the next render call. The block
  // of one frame makes every sample a render of its own.
  for (const Case c : {Case{512, 100}, Case{512, 0}, Case{64, 37}, Case{1, 0}}) {
    test::Instrument ulk;
    ulk.preset(kDefaultPreset);
    ulk.render(2048, c.block);  // let the low cut settle
    ulk.midi(0x90, 60, 127, c.offset);
    auto out = ulk.render(c.block * 2 + 512, c.block);
    double before = 0;
    // Measures the distance from the first sample, not the level, because a slowly settling offset
    // may remain. With offset 0 there are no frames to check and the value stays 0.
    for (UInt32 i = 0; i < c.offset; ++i) before = std::max(before, double(std::fabs(out.left[i] - out.left[0])));
    EXPECT_LT(before, 1e-5) << "silent before the offset (the low cut's offset settles), block " << c.block;
    double after = 0;
    for (UInt32 i = c.offset; i < c.offset + 40; ++i) after = std::max(after, double(std::fabs(out.left[i] - out.left[0])));
    EXPECT_GT(after, 1e-3) << "sounding right after, block " << c.block;
  }
}

TEST(UlkRender, AtMostSixVoicesAndTheVoiceCountParameter) {
  struct Case {
    float index;
    int voices;
  };
  // The parameter is an index that counts down from six voices: index 2 gives 4, index 5 gives 1.
  // The ten notes sent below exceed every limit.
  for (const Case c : {Case{0, 6}, Case{2, 4}, Case{5, 1}}) {
    test::Instrument ulk;
    ulk.preset(kDefaultPreset);
    ulk.set(42, c.index);
    for (int n = 48; n < 58; ++n) ulk.midi(0x90, n, 100);
    auto out = ulk.render(2048);
    EXPECT_EQ(ulk.engine().soundingVoices(), c.voices) << c.index;
    EXPECT_TRUE(test::allFinite(out.left));
  }
}

TEST(UlkRender, PanicReleasesEveryVoice) {
  for (float value : {0.0f, 1.0f}) {
    test::Instrument ulk;
    ulk.preset(kDefaultPreset);
    for (int n = 60; n < 64; ++n) ulk.midi(0x90, n, 100);
    ulk.render(1024);
    ASSERT_EQ(ulk.engine().soundingVoices(), 4);
    // Setting the parameter is what triggers the release, whatever the value, so 0 must work as
    // well as 1.
    ulk.set(43, value);
    // A released voice may sound on for a while; 4096 frames give it time to fade, so that the
    // gates and the sounding count can both be checked.
    ulk.render(4096);
    for (int v = 0; v < SynthEngine::kNumVoices; ++v) EXPECT_FALSE(ulk.engine().voice(v).gate()) << value;
    EXPECT_EQ(ulk.engine().soundingVoices(), 0);
  }
}

TEST(UlkRender, PitchBendBends) {
  // Only the high data byte of the bend is sent, with 64 as the centre. The distance from it is
  // divided by 63.5: 127 gives 63 / 63.5 = 0.992 semitones, about 465.95 Hz, and 0 gives -1.008
  // semitones, about 415.12 Hz.
  struct Case {
    UInt32 msb;
    double hz;
  };
  // A bend range of one semitone.
  const Case cases[] = {{64, 440.0}, {127, 440.0 * std::pow(2.0, 63 / 63.5 / 12)},
                        {0, 440.0 * std::pow(2.0, -64 / 63.5 / 12)}};
  for (const Case& c : cases) {
    test::Instrument ulk;
    ulk.preset(kDefaultPreset);  // "DCO Mod Wheel" 0 there
    ulk.set(31, 1.0f / 12.0f);
    ulk.midi(0xE0, 0, c.msb);
    ulk.midi(0x90, 69, 100);
    auto out = ulk.render(22050);
    EXPECT_NEAR(test::zeroCrossingFrequency(out.left, 4410, out.left.size(), 44100), c.hz, c.hz * 1e-3) << c.msb;
  }
}

TEST(UlkRender, ChorusWidensOnlyWhenOn) {
  for (float on : {0.0f, 1.0f}) {
    test::Instrument ulk;
    ulk.preset(kDefaultPreset);
    ulk.set(34, on);
    ulk.midi(0x90, 57, 100);
    auto out = ulk.render(22050);
    std::vector<float> side(out.left.size());
    // The difference of the channels is exactly 0 while both carry the same signal, so the test
    // without chorus can demand equality from the first sample on.
    for (size_t i = 0; i < side.size(); ++i) side[i] = out.left[i] - out.right[i];
    if (on != 0.0f) {
      EXPECT_GT(test::rms(side, 4410), 0.1 * test::rms(out.left, 4410));
    } else {
      EXPECT_EQ(test::rms(side), 0.0);
    }
  }
}

// The host's tempo drives the synced LFO; under 20 BPM (or without a callback) it is 120.
struct TempoHost {
  // The user pointer leads to the test's own tempo variable, which must stay alive while the
  // instrument renders. Either result pointer may be null when the caller does not want that
  // value.
  static OSStatus beatAndTempo(void* user, Float64* beat, Float64* tempo) {
    if (beat) *beat = 0;
    if (tempo) *tempo = *static_cast<Float64*>(user);
    return noErr;
  }
};

TEST(UlkRender, TempoFromTheHost) {
  struct Case {
    double hostTempo;
    bool callback;
    float expected;
  };
  // 90 is taken as it is; 15 and 5000 show that a tempo too low or too high falls back to 120, as
  // does having no callback.
  for (const Case c : {Case{90, true, 90}, Case{15, true, 120}, Case{0, false, 120}, Case{5000, true, 120}}) {
    test::Instrument ulk;
    Float64 tempo = c.hostTempo;
    if (c.callback) {
      HostCallbackInfo info{};
      info.hostUserData = &tempo;
      info.beatAndTempoProc = &TempoHost::beatAndTempo;
      ASSERT_EQ(AudioUnitSetProperty(ulk, kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0, &info,
                                     sizeof(info)),
                noErr);
    }
    ulk.set(28, 3);  // "1/4": tempo / 60 Hz
    ulk.render(64);
    EXPECT_FLOAT_EQ(ulk.engine().tempo(), c.expected) << c.hostTempo;
    ulk.midi(0x90, 60, 100);
    ulk.render(64);
    // The LFO's cycle is 256 steps long, so at 120 BPM a quarter note is 2 Hz and the increment
    // 512 / 44100, about 0.0116 per sample.
    EXPECT_NEAR(ulk.engine().lfo().increment(), 256.0 * c.expected / 60.0 / 44100.0, 1e-7);
  }
}

TEST(UlkRender, MonoOutputCarriesTheLeftChannel) {
  test::Instrument stereo;
  test::Instrument mono(true, 44100, 1);
  for (test::Instrument* u : {&stereo, &mono}) {
    u->preset(kDefaultPreset);
    // With the chorus on, left and right differ, so a mono output that mixed them or took the
    // right one would fail the comparison.
    u->set(34, 1.0f);
    u->midi(0x90, 64, 100);
  }
  auto s = stereo.render(4096);
  auto m = mono.render(4096, 512, 1);
  EXPECT_EQ(m.left, s.left);
  EXPECT_GT(test::rms(m.left, 1000), 0.01);
}

TEST(UlkRender, ScheduledParametersAreHeardAtTheirFrame) {
  test::Instrument ulk;
  ulk.preset(kDefaultPreset);
  ulk.midi(0x90, 60, 100);
  ulk.render(4096);
  ulk.midi(0x90, 64, 100, 0);
  const AudioUnitParameterEvent e = test::immediateEvent(1, 256, 0.0f);  // "Volume"
  ASSERT_EQ(AudioUnitScheduleParameters(ulk, &e, 1), noErr);
  auto out = ulk.render(512);
  const double before = test::rms(out.left, 0, 256);
  // Starts 44 frames after the change, leaving a short transition out of the measurement.
  const double after = test::rms(out.left, 300, 512);
  EXPECT_GT(before, 0.01);
  EXPECT_LT(after, before * 0.01) << "the volume change is heard from frame 256";
  EXPECT_EQ(ulk.get(1), 0.0f);
  EXPECT_EQ(ulk.engine().params()[1], 0.0f);
}

// A Volume ramp from 1 to 0 ends in silence wherever it ends: inside the buffer, on its last
// frame or beyond it, in long and short buffers; the engine ends at the value the host reads.
TEST(UlkRender, AScheduledRampToZeroEndsInSilence) {
  struct Case {
    SInt32 start;
    UInt32 duration, block;
  };
  // In turn: ends at frame 100, at 400, with the buffer, at 1200 (far beyond it), at 100 in a
  // buffer of 64, and at 45 in one of 48.
  const Case cases[] = {{0, 100, 512}, {300, 100, 512}, {0, 512, 512}, {200, 1000, 512}, {0, 100, 64}, {5, 40, 48}};
  for (const Case& c : cases) {
    SCOPED_TRACE("ramp at " + std::to_string(c.start) + " over " + std::to_string(c.duration) + ", block " +
                 std::to_string(c.block));
    test::Instrument ulk;
    ulk.preset(kDefaultPreset);
    ulk.midi(0x90, 60, 100);
    ulk.render(4096, c.block);
    const AudioUnitParameterEvent e = test::rampEvent(1, c.start, c.duration, 1.0f, 0.0f);  // "Volume"
    ASSERT_EQ(AudioUnitScheduleParameters(ulk, &e, 1), noErr);
    // Exactly one block, the one the ramp starts in. Host and engine must hold the end value 0
    // after it, even where the ramp is longer than the block.
    const auto during = ulk.render(c.block, c.block);
    EXPECT_GT(test::peak(during.left, 0, UInt32(c.start) + 8), 0.01) << "heard as the ramp begins";
    EXPECT_EQ(ulk.get(1), 0.0f);
    EXPECT_EQ(ulk.engine().params()[1], 0.0f);
    // The output stage's offset decays in the first second; what is left is no sound.
    const auto after = ulk.render(88200, c.block);
    // Looks at the last half second of two. The spread between lowest and highest sample ignores a
    // constant offset, which a peak would count as sound.
    const auto [lo, hi] = std::minmax_element(after.left.begin() + 66150, after.left.end());
    EXPECT_LT(double(*hi) - double(*lo), 1e-5) << "silent once the ramp has ended";
  }
}

TEST(UlkRender, ScheduledPanicAndNoteInOneBuffer) {
  test::Instrument ulk;
  ulk.preset(kDefaultPreset);
  ulk.midi(0x90, 60, 100, 10);
  const AudioUnitParameterEvent e = test::immediateEvent(43, 200, 0.0f);
  ASSERT_EQ(AudioUnitScheduleParameters(ulk, &e, 1), noErr);
  ulk.render(512);
  EXPECT_FALSE(ulk.engine().voice(0).gate()) << "released at frame 200";
  // The voice still carries note 60, which shows that the note did start at frame 10 before the
  // panic, and was not simply dropped.
  EXPECT_EQ(ulk.engine().voice(0).note(), 60);
}

// A scheduled "Cutoff" and a learned controller (value 127) at frame 100 in one render: the
// later of the two is what the engine plays and the host reads, then and after. A value at the
// controller's own frame comes first, as slice values do; a "Volume" event at frame 200 makes the
// kit walk the events again after the controller.
TEST(UlkRender, TheLaterOfAScheduledValueAndALearnedControllerStands) {
  // The ramp's end decides, not its start: one ending at frame 105 beats the controller at 100 and
  // leaves 0.2, one ending at 50 loses to it and leaves 1.0. The event at frame 600 lies past the
  // 512-frame render, yet its value is expected after the first render already.
  const struct {
    const char* what;
    AudioUnitParameterEvent cutoff;
    float expected;
  } cases[] = {
      {"a value at frame 0", test::immediateEvent(12, 0, 0.2f), 1.0f},
      {"a value at the controller's frame", test::immediateEvent(12, 100, 0.2f), 1.0f},
      {"a value at frame 300", test::immediateEvent(12, 300, 0.2f), 0.2f},
      {"a value for the next render", test::immediateEvent(12, 600, 0.2f), 0.2f},
      {"a ramp that ends at frame 50", test::rampEvent(12, 0, 50, 0.5f, 0.2f), 1.0f},
      {"a ramp that ends at frame 105", test::rampEvent(12, 0, 105, 0.5f, 0.2f), 0.2f},
      {"a ramp that ends at frame 400", test::rampEvent(12, 0, 400, 0.5f, 0.2f), 0.2f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::Instrument ulk;
    ulk.preset(kDefaultPreset);
    test::learnCutoffOnController74(ulk);
    ulk.render(512);
    const AudioUnitParameterEvent events[] = {c.cutoff, test::immediateEvent(1, 200, 0.75f)};
    ASSERT_EQ(AudioUnitScheduleParameters(ulk, events, 2), noErr);
    ulk.midi(0xB0, 74, 127, 100);
    // The second render gets no new events; it catches a value that is right at first and then
    // overwritten by the older of the two.
    for (int render = 0; render < 2; ++render) {
      ulk.render(512);
      EXPECT_EQ(ulk.get(12), c.expected) << "the host, render " << render;
      EXPECT_EQ(ulk.engine().params()[12], c.expected) << "the engine, render " << render;
    }
  }
}

}  // namespace
}  // namespace ulk
