/*
 * Steps the pulse by one sample, flipping state_ at the wrap and at the width threshold and mixing
 * a step residual into ring_ at each flip.
 */
#include "ulk/engine/RecOsc.h"

#include <algorithm>

namespace ulk {

float RecOsc::getNextSample(float frequency, float width) {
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
    // A falling threshold can leave the phase several increments past it, so the offset is capped
    // at one sample.
    lastEdgeOffset_ = std::min((phase_ - t) / inc, 1.0f);
    mixInBlep(lastEdgeOffset_);
  }
  const float correction = ring_.advance();
  return correction - 0.5f * state_;
}

}  // namespace ulk
