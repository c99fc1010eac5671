// Band-limited sawtooth: a naive ramp from a phase 0..1 with the jump at each wrap corrected by a
// minimum-phase band-limited step. Audio thread.
#pragma once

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

}  // namespace ulk
