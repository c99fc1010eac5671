// A linear gain ramp that fades a voice in over 3.6 ms and out over 10 ms, so that starting and
// ending a voice never clicks.
#pragma once

namespace ulk {

struct DeclickRamp {
  explicit DeclickRamp(float sampleRate = 44100.0f)
      : riseStep(1.0f / (sampleRate * 0.0036f)), fallStep(1.0f / (sampleRate * 0.01f)) {}

  void rise() {
    level += riseStep;
    if (level > 1.0f) level = 1.0f;
  }
  void fall() {
    level -= fallStep;
    if (level < 0.0f) level = 0.0f;
  }

  float riseStep;
  float fallStep;
  float level = 0.0f;
};

}  // namespace ulk
