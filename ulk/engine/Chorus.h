// One modulated delay line of the chorus: a triangle sweep moves the delay between 0.1 and 0.7 of
// the delay time; the line is read through a first-order allpass interpolator and a one-pole
// low-pass. Audio thread (construction: main thread).
#pragma once

#include <cmath>
#include <vector>

namespace ulk {

class Chorus {
 public:
  // phase 0..1 sets the sweep's start (-1..+1); rate in Hz; delay time in ms.
  Chorus(float sampleRate, float phase, float rate, float delayTimeMs);

  // Returns one wet sample and stores *input in the delay line.
  float process(const float* input);

  float currentDelay() const { return currentDelay_; }
  float sweepValue() const { return sweep_; }
  int length() const { return length_; }

 private:
  std::vector<float> buffer_;
  int writePosition_;
  int length_;
  float output_ = 0.0f;
  float sampleRate_;
  float delayTime_;
  float currentDelay_ = 0.0f;
  float fraction_ = 0.0f;
  int readPosition_ = 0;
  int secondReadPosition_ = 0;
  float lowPassState_ = 0.0f;
  static constexpr float kLowPassOffset = 2.3283064e-10f;
  float previousInterpolated_ = 0.0f;
  float sweep_;
  float sweepIncrement_;
  float sweepDirection_ = 1.0f;
};

inline float Chorus::process(const float* input) {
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
