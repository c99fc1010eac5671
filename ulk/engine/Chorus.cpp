#include "ulk/engine/Chorus.h"

#include <cmath>

namespace ulk {

Chorus::Chorus(float sampleRate, float phase, float rate, float delayTimeMs)
    : length_(static_cast<int>(std::floor(sampleRate * delayTimeMs * 0.001f)) + 2001),
      rate_(rate),
      sampleRate_(sampleRate),
      delayTime_(delayTimeMs),
      sweep_(2.0f * phase - 1.0f),
      sweepIncrement_(rate * 4.0f / sampleRate) {
  buffer_.assign(static_cast<size_t>(length_), 0.0f);
  writePosition_ = length_ - 1;
}

float Chorus::process(const float* input) {
  if (sweep_ >= 1.0f) {
    sweepDirection_ = -1.0f;
  } else if (sweep_ <= -1.0f) {
    sweepDirection_ = 1.0f;
  }
  sweep_ += sweepIncrement_ * sweepDirection_;

  currentDelay_ = (sweep_ * 0.3f + 0.4f) * delayTime_ * sampleRate_ * 0.001f;
  const float whole = std::floor(currentDelay_);
  readPosition_ = writePosition_ - static_cast<int>(whole);
  if (readPosition_ < 0) readPosition_ += length_;
  secondReadPosition_ = readPosition_ - 1;
  if (secondReadPosition_ < 0) secondReadPosition_ += length_;
  fraction_ = currentDelay_ - whole;

  const float a = 1.0f - fraction_;
  float out = a * buffer_[readPosition_] + buffer_[secondReadPosition_] - a * previousInterpolated_;
  previousInterpolated_ = out;

  lowPassState_ = 0.24872541f * out + 0.7512746f * lowPassState_ + kLowPassOffset;
  out = lowPassState_;
  output_ = out;

  buffer_[writePosition_] = *input;
  if (++writePosition_ >= length_) writePosition_ = 0;
  return out;
}

}  // namespace ulk
