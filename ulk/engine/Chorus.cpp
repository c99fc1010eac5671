/*
 * Sizes and clears the delay line and sets the sweep's start and step.
 */
#include "ulk/engine/Chorus.h"

#include <cmath>

namespace ulk {

// One sweep cycle travels 4 units, -1 to 1 and back, hence rate * 4 / sampleRate.
Chorus::Chorus(float sampleRate, float phase, float rate, float delayTimeMs)
    : length_(static_cast<int>(std::floor(sampleRate * delayTimeMs * 0.001f)) + 2001),
      sampleRate_(sampleRate),
      delayTime_(delayTimeMs),
      sweep_(2.0f * phase - 1.0f),
      sweepIncrement_(rate * 4.0f / sampleRate) {
  buffer_.assign(static_cast<size_t>(length_), 0.0f);
  writePosition_ = length_ - 1;
}

}  // namespace ulk
