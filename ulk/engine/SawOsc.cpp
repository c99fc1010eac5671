/*
 * Advances a ramp and adds the correction ring_ holds for its jumps.
 */
#include "ulk/engine/SawOsc.h"

#include <algorithm>

namespace ulk {

float SawOsc::getNextSample(float frequency) {
  wrapped_ = false;
  const float inc = std::min(frequency, 0.45f * sampleRate_) / sampleRate_;
  phase_ += inc;
  if (phase_ >= 1.0f) {
    phase_ -= 1.0f;
    // Overshoot over increment is the jump's age in samples: 0.02 / 0.05 gives 0.4.
    mixInBlep(phase_ / inc, 1.0f);
    wrapped_ = true;
  }
  const float correction = ring_.advance();
  return correction + phase_ - 0.5f - inc;
}

}  // namespace ulk
