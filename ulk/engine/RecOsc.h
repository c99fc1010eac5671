// Band-limited pulse: -0.5 from the wrap up to a width threshold, +0.5 from there to the next
// wrap, with both edges corrected by a minimum-phase band-limited step. Used for the square with
// variable width and for the sub-oscillator. Audio thread.
#pragma once

#include <algorithm>

#include "ulk/engine/BlepRing.h"

namespace ulk {

class RecOsc {
 public:
  explicit RecOsc(float sampleRate) : sampleRate_(sampleRate) {}

  // One sample, about -0.5 to +0.5, at `frequency` in Hz with `width` 0 to 1.
  float getNextSample(float frequency, float width);
  // Adds a step residual at `offset` samples (0 to 1) since the edge, scaled by the new state.
  void mixInBlep(float offset) { ring_.mixIn(offset, state_); }

  // The width threshold for a width and a phase increment: 0.1 to 0.9, pulled towards 0.5 as
  // the frequency rises.
  static float threshold(float width, float inc) {
    return ((width - 0.5f) * (1.0f - 2.5f * inc) + 0.5f) * 0.8f + 0.1f;
  }

  void setPhase(float phase) { phase_ = phase; }
  float phase() const { return phase_; }
  float state() const { return state_; }
  bool wrapped() const { return wrapped_; }

 private:
  float sampleRate_;
  BlepRing ring_;
  float phase_ = 1.0f;
  float state_ = -1.0f;
  bool wrapped_ = false;
  float lastEdgeOffset_ = 0.0f;
};

inline float RecOsc::getNextSample(float frequency, float width) {
  wrapped_ = false;
  const float inc = std::min(frequency, 0.45f * sampleRate_) / sampleRate_;
  phase_ += inc;
  if (phase_ >= 1.0f && state_ == -1.0f) {
    state_ = 1.0f;
    phase_ -= 1.0f;
    mixInBlep(phase_ / inc);
    wrapped_ = true;
  }
  const float t = threshold(width, inc);
  if (phase_ >= t && state_ == 1.0f) {
    state_ = -1.0f;
    lastEdgeOffset_ = std::min((phase_ - t) / inc, 1.0f);
    mixInBlep(lastEdgeOffset_);
  }
  const float correction = ring_.advance();
  return correction - 0.5f * state_;
}

}  // namespace ulk
