// Scheduled parameter events take effect at their buffer offsets, in frames.
#include "AuTestSupport.h"
#include "ParameterEvents.h"

#include <cmath>
#include <vector>

namespace {

constexpr UInt32 kFrames = 512;

struct GainRig : autest::GainRig {
  GainRig() : autest::GainRig(kFrames) {}
  // The events go in as one call, so the status returned is for the list as a whole. The vector is
  // gone when this returns, before any render.
  OSStatus schedule(std::initializer_list<AudioUnitParameterEvent> events) {
    std::vector<AudioUnitParameterEvent> v(events);
    return AudioUnitScheduleParameters(unit, v.data(), static_cast<UInt32>(v.size()));
  }
};

using test_events::immediateEvent;
using test_events::rampEvent;

// First frame from which the output equals value (to float tolerance) through the end.
int firstFrameAt(const Float32* data, Float32 value) {
  // One past the last index: the answer when even the last frame differs, so a miss can't pass for
  // offset 511.
  int frame = static_cast<int>(kFrames);
  // Going backwards finds where the final level begins, not an earlier passage at the same value.
  // With 0.1 from frame 137 on, the loop stops at 136 and returns 137.
  for (int i = static_cast<int>(kFrames) - 1; i >= 0; --i) {
    if (std::fabs(data[i] - value) > 1e-5f) break;
    frame = i;
  }
  return frame;
}

TEST(ScheduledParameters, ImmediateEventsApplyAtTheirOffsets) {
  // Both edges of the buffer (0 and kFrames - 1), the frame after the first, and one well inside.
  const struct {
    UInt32 offset;
  } cases[] = {{0}, {1}, {137}, {511}};
  for (const auto& c : cases) {
    GainRig rig;
    ASSERT_EQ(rig.schedule({immediateEvent(0, c.offset, -20.0f)}), noErr);
    ASSERT_EQ(autest::render(rig.unit, rig.buffers, kFrames), noErr);
    EXPECT_EQ(firstFrameAt(rig.buffers.left(), 0.1f), static_cast<int>(c.offset)) << c.offset;
    // Offset 0 has no frame before it, and the unsigned c.offset - 1 would wrap.
    if (c.offset > 0) {
      EXPECT_FLOAT_EQ(rig.buffers.left()[c.offset - 1], 1.0f) << c.offset;
    }
    EXPECT_FLOAT_EQ(rig.buffers.right()[kFrames - 1], 0.1f);
  }
}

TEST(ScheduledParameters, SeveralEventsMakeSeveralSteps) {
  GainRig rig;
  // The gain drops at 100, the mute comes on at 300 and goes off at 400.
  ASSERT_EQ(rig.schedule({immediateEvent(0, 100, -20.0f), immediateEvent(1, 300, 1.0f),
                          immediateEvent(1, 400, 0.0f)}),
            noErr);
  ASSERT_EQ(autest::render(rig.unit, rig.buffers, kFrames), noErr);
  const Float32* out = rig.buffers.left();
  // Frames are read in pairs on either side of each step, so a change one frame early or late
  // fails.
  EXPECT_FLOAT_EQ(out[99], 1.0f);
  EXPECT_FLOAT_EQ(out[100], 0.1f);
  EXPECT_FLOAT_EQ(out[299], 0.1f);
  EXPECT_FLOAT_EQ(out[300], 0.0f);
  EXPECT_FLOAT_EQ(out[399], 0.0f);
  // Back to 0.1 and not 1.0: the mute hides the gain set at frame 100 without resetting it.
  EXPECT_FLOAT_EQ(out[400], 0.1f);
  // The last values stay for the next render, where nothing is scheduled.
  ASSERT_EQ(autest::render(rig.unit, rig.buffers, kFrames, kFrames), noErr);
  EXPECT_FLOAT_EQ(rig.buffers.left()[0], 0.1f);
}

TEST(ScheduledParameters, OffsetsPastTheBufferTakeEffectAfterIt) {
  GainRig rig;
  // Frame 562 of a 512-frame buffer.
  ASSERT_EQ(rig.schedule({immediateEvent(0, kFrames + 50, -20.0f)}), noErr);
  ASSERT_EQ(autest::render(rig.unit, rig.buffers, kFrames), noErr);
  EXPECT_FLOAT_EQ(rig.buffers.left()[kFrames - 1], 1.0f);
  ASSERT_EQ(autest::render(rig.unit, rig.buffers, kFrames, kFrames), noErr);
  // The event is not carried over to frame 50 of this buffer: its value already holds at the first
  // frame.
  EXPECT_FLOAT_EQ(rig.buffers.left()[0], 0.1f);
}

TEST(ScheduledParameters, EventsBeyondTheListStillEndAtTheirValues) {
  // The unit lists 1,024 events per render; the host sends those first, then the rest.
  struct Case {
    const char* what;
    // Sent in two calls, listed first, so that these fill the list before any of beyond arrives.
    std::vector<AudioUnitParameterEvent> listed, beyond;
    Float32 gain, mute;  // the values the render ends with
    int from;            // first frame of the final level, or -1 when not checked
  };
  std::vector<AudioUnitParameterEvent> gains, mixed;
  // Offsets stay within 0..99, ahead of the events at 200, 300 and 400 whose frames are checked
  // below.
  for (UInt32 k = 0; k < 1024; ++k) gains.push_back(immediateEvent(0, k % 100, -20.0f));
  // 512 pairs also make 1,024 events, now shared by both parameters.
  for (UInt32 k = 0; k < 512; ++k) {
    mixed.push_back(immediateEvent(0, k % 100, -20.0f));
    mixed.push_back(immediateEvent(1, k % 100, 1.0f));
  }
  const Case cases[] = {
      {"one more of the same parameter", gains, {immediateEvent(0, 300, -6.0f)}, -6.0f, 0.0f, 300},
      {"several more of two parameters", mixed,
       {immediateEvent(1, 200, 0.0f), immediateEvent(0, 300, -3.0f), immediateEvent(0, 400, -6.0f)}, -6.0f,
       0.0f, 400},
      {"one more of a parameter none listed", gains, {immediateEvent(1, 50, 1.0f)}, -20.0f, 1.0f, -1},
  };
  for (const Case& c : cases) {
    GainRig rig;
    ASSERT_EQ(AudioUnitScheduleParameters(rig.unit, c.listed.data(),
                                          static_cast<UInt32>(c.listed.size())),
              noErr)
        << c.what;
    ASSERT_EQ(AudioUnitScheduleParameters(rig.unit, c.beyond.data(),
                                          static_cast<UInt32>(c.beyond.size())),
              noErr)
        << c.what;
    ASSERT_EQ(autest::render(rig.unit, rig.buffers, kFrames), noErr);
    // A mute of 0.5 or more counts as on and gives silence whatever the gain. Otherwise -6 dB, for
    // example, gives about 0.501.
    const Float32 level = c.mute >= 0.5f ? 0.0f : std::pow(10.0f, c.gain / 20.0f);
    EXPECT_NEAR(rig.buffers.left()[kFrames - 1], level, 1e-5f) << c.what;
    if (c.from >= 0) {
      EXPECT_EQ(firstFrameAt(rig.buffers.left(), level), c.from) << c.what;
    }
    // 99 is none of the expected values, so a call that returned noErr without writing would show.
    Float32 gain = 99, mute = 99;
    ASSERT_EQ(AudioUnitGetParameter(rig.unit, 0, kAudioUnitScope_Global, 0, &gain), noErr);
    ASSERT_EQ(AudioUnitGetParameter(rig.unit, 1, kAudioUnitScope_Global, 0, &mute), noErr);
    EXPECT_EQ(gain, c.gain) << c.what;
    EXPECT_EQ(mute, c.mute) << c.what;
    // The next render, with nothing scheduled, keeps them.
    ASSERT_EQ(autest::render(rig.unit, rig.buffers, kFrames, kFrames), noErr);
    EXPECT_NEAR(rig.buffers.left()[0], level, 1e-5f) << c.what;
  }
}

TEST(ScheduledParameters, RampsFollowTheLine) {
  GainRig rig;
  // The gain before the ramp differs from the ramp's first value, so frame 128 tells a ramp that
  // has begun from one that hasn't.
  ASSERT_EQ(AudioUnitSetParameter(rig.unit, 0, kAudioUnitScope_Global, 0, -60.0f, 0), noErr);
  // From frame 128 over 256 frames, so it reaches 0 dB at 384. The slope is 40 / 256, about 0.16
  // dB a frame.
  ASSERT_EQ(rig.schedule({rampEvent(0, 128, 256, -40.0f, 0.0f)}), noErr);
  ASSERT_EQ(autest::render(rig.unit, rig.buffers, kFrames), noErr);
  const Float32* out = rig.buffers.left();
  EXPECT_NEAR(out[0], 0.001f, 1e-5f);                  // -60 dB before the ramp
  EXPECT_NEAR(out[128], 0.01f, 1e-4f);                 // -40 dB at its start
  // The line is straight in dB. One straight in amplitude would be near 0.505 here, about -6 dB,
  // and fail.
  EXPECT_NEAR(20 * std::log10(out[256]), -20.0f, 1.5f);  // half way
  EXPECT_FLOAT_EQ(out[384], 1.0f);                     // 0 dB from its end
}

TEST(ScheduledParameters, BadEventsAreRefusedWhole) {
  GainRig rig;
  AudioUnitParameterEvent wrongScope = immediateEvent(0, 0, -20.0f);
  wrongScope.scope = 7;
  // A valid event stands before the bad one, so the gain read below shows whether the list was
  // applied in part.
  EXPECT_EQ(rig.schedule({immediateEvent(0, 0, -20.0f), immediateEvent(9, 0, 1.0f)}),
            kAudioUnitErr_InvalidParameter);
  EXPECT_EQ(rig.schedule({wrongScope}), kAudioUnitErr_InvalidScope);
  // Starts away from the expected 0.0, so that the value has to come from the unit.
  Float32 gain = 1;
  ASSERT_EQ(AudioUnitGetParameter(rig.unit, 0, kAudioUnitScope_Global, 0, &gain), noErr);
  EXPECT_EQ(gain, 0.0f);
}

TEST(ScheduledParameters, ValuesOutsideTheRangeAreClamped) {
  // The gain's range is -60..+12 dB; NaN means its minimum.
  const struct {
    const char* what;
    Float32 value;
    Float32 gain;
  } cases[] = {{"1e30", 1e30f, 12.0f},
               {"+inf", INFINITY, 12.0f},
               {"-inf", -INFINITY, -60.0f},
               {"NaN", NAN, -60.0f},
               {"-1e30", -1e30f, -60.0f}};
  for (const auto& c : cases) {
    GainRig rig;
    ASSERT_EQ(rig.schedule({immediateEvent(0, 100, c.value)}), noErr) << c.what;
    ASSERT_EQ(autest::render(rig.unit, rig.buffers, kFrames), noErr);
    const Float32 expected = std::pow(10.0f, c.gain / 20.0f);
    for (UInt32 i = 0; i < kFrames; ++i) {
      ASSERT_TRUE(std::isfinite(rig.buffers.left()[i])) << c.what << " frame " << i;
    }
    // The tolerance scales with the level: a fixed 1e-5 would be 1% of the 0.001 that -60 dB
    // gives.
    EXPECT_NEAR(rig.buffers.left()[kFrames - 1], expected, 1e-5f * expected) << c.what;
    Float32 gain = 0;
    ASSERT_EQ(AudioUnitGetParameter(rig.unit, 0, kAudioUnitScope_Global, 0, &gain), noErr);
    EXPECT_EQ(gain, c.gain) << c.what;

    // A ramp's ends are clamped the same way.
    ASSERT_EQ(rig.schedule({rampEvent(0, 0, 256, c.value, c.value)}), noErr) << c.what;
    ASSERT_EQ(autest::render(rig.unit, rig.buffers, kFrames, kFrames), noErr);
    // Both ends clamp to the same value, so the ramp is flat and the level must hold from frame 0
    // to past its end at 256.
    for (UInt32 i = 0; i < kFrames; ++i) {
      ASSERT_NEAR(rig.buffers.left()[i], expected, 1e-5f * expected) << c.what << " ramp frame " << i;
    }
  }
}

}  // namespace
