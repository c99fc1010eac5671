// Band-limited sawtooth: a naive ramp from a phase 0..1 with the jump at each wrap corrected by a
// minimum-phase band-limited step. Audio thread.
#pragma once

#include <algorithm>

#include "ulk/engine/BlepRing.h"

namespace ulk {

class SawOsc {
 public:
  explicit SawOsc(float sampleRate) : sampleRate_(sampleRate) {}

  // One sample, about -0.5 to +0.5, at `frequency` in Hz (limited to 0.45 x the sample rate).
  float getNextSample(float frequency);
  // Adds a step residual of `scale` at `offset` samples (0 to 1) since the jump.
  void mixInBlep(float offset, float scale) { ring_.mixIn(offset, scale); }

  void setPhase(float phase) { phase_ = phase; }
  float phase() const { return phase_; }
  bool wrapped() const { return wrapped_; }

 private:
  float sampleRate_;
  BlepRing ring_;
  float phase_ = 1.0f;
  bool wrapped_ = false;
};

inline float SawOsc::getNextSample(float frequency) {
  wrapped_ = false;
  const float inc = std::min(frequency, 0.45f * sampleRate_) / sampleRate_;
  phase_ += inc;
  if (phase_ >= 1.0f) {
    phase_ -= 1.0f;
    mixInBlep(phase_ / inc, 1.0f);
    wrapped_ = true;
  }
  const float correction = ring_.advance();
  return correction + phase_ - 0.5f - inc;
}

}  // namespace ulk
