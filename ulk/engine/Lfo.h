// The engine's low-frequency oscillator: a phase runs through 256-point tables (sine, triangle,
// saw, square) with linear interpolation; one cycle is 255 table steps. Two further shapes give a
// random sample-and-hold (one value a cycle) and a smoothed random walk. Audio thread.
#pragma once

#include <array>

#include "ulk/engine/Random31.h"

namespace ulk {

class Lfo {
 public:
  enum Shape { kSine = 0, kTriangle = 1, kSaw = 2, kSquare = 3, kSampleAndHold = 4 };
  static constexpr int kTableSize = 257;

  Lfo(float sampleRate, Random31& random);
  virtual ~Lfo() = default;

  // Rate in Hz.
  void setRate(float rateHz) { increment_ = 256.0f * rateHz / sampleRate_; }
  // One value; shape 0 sine, 1 triangle, 2 saw, 3 square, 4 sample-and-hold, any other value
  // smoothed noise.
  float tick(int shape);

  void setPhase(float phase) { phase_ = phase; }
  float phase() const { return phase_; }
  float increment() const { return increment_; }
  bool wrapped() const { return wrapped_; }

 private:
  void setWaveform(Shape shape);

  float phase_ = 0.0f;
  float increment_;
  float sampleRate_;
  float heldValue_ = 0.0f;
  float noiseState_ = 0.0f;
  bool wrapped_ = false;
  std::array<float, kTableSize> sine_;
  std::array<float, kTableSize> triangle_;
  std::array<float, kTableSize> saw_;
  std::array<float, kTableSize> square_;
  int index_ = 0;
  float fraction_ = 0.0f;
  Random31* random_;
};

}  // namespace ulk
