/*
 * Fills four waveform tables in the constructor and reads at most one of them per tick. A tick
 * wraps the phase, splits it into index and fraction, and only then advances it, so the next tick
 * starts from a phase given to setPhase(). The random shapes bypass the tables and draw from the
 * generator passed in.
 */
#include "ulk/engine/Lfo.h"

#include <cmath>

namespace ulk {

Lfo::Lfo(float sampleRate, Random31& random)
    : increment_(256.0f / sampleRate), sampleRate_(sampleRate), random_(&random) {
  setWaveform(kSine);
  setWaveform(kTriangle);
  setWaveform(kSaw);
  setWaveform(kSquare);
}

void Lfo::setWaveform(Shape shape) {
  switch (shape) {
    case kSine:
      for (int i = 0; i < kTableSize; ++i) sine_[i] = std::sin(i * 0.00390625f * 6.2831855f);
      break;
    case kTriangle:
      for (int k = 0; k < 64; ++k) {
        triangle_[k] = k / 64.0f;
        triangle_[64 + k] = (64 - k) / 64.0f;
        triangle_[128 + k] = -k / 64.0f;
        triangle_[192 + k] = (k - 64) / 64.0f;
      }
      triangle_[256] = 0.0f;
      break;
    case kSaw:
      for (int i = 0; i < 256; ++i) saw_[i] = 2.0f * i / 255.0f - 1.0f;
      saw_[256] = -1.0f;
      break;
    case kSquare:
      for (int i = 0; i < 256; ++i) square_[i] = i < 128 ? 1.0f : -1.0f;
      square_[256] = 1.0f;
      break;
    default:
      break;
  }
}

float Lfo::tick(int shape) {
  wrapped_ = false;
  if (phase_ > 255.0f) {
    // Wrapping by 255 keeps index_ at 255 or below, so index_ + 1 stays inside the 257 entries;
    // phase 255.5 becomes 0.5.
    phase_ -= 255.0f;
    // Only a rate far above any the engine sets could leave the phase past a cycle.
    if (!(phase_ <= 255.0f)) phase_ = std::isfinite(phase_) ? std::fmod(phase_, 255.0f) : 0.0f;
    wrapped_ = true;
  }
  index_ = static_cast<int>(std::floor(phase_));
  if (index_ < 0) index_ = 0;
  fraction_ = phase_ - static_cast<float>(index_);
  phase_ += increment_;

  const std::array<float, kTableSize>* table = nullptr;
  switch (shape) {
    case kSine: table = &sine_; break;
    case kTriangle: table = &triangle_; break;
    case kSaw: table = &saw_; break;
    case kSquare: table = &square_; break;
    case kSampleAndHold:
      // The value is 0 until the first wrap; a draw of 0.75 gives 0.5.
      if (wrapped_) heldValue_ = 2.0f * (random_->nextUnit() - 0.5f);
      return heldValue_;
    default:
      // Weights of 1/3 and 2/3 keep the result within 0 to 1: from 0, a draw of 0.6 gives 0.2.
      noiseState_ = (random_->nextUnit() + 2.0f * noiseState_) * 0.33333334f;
      return noiseState_;
  }
  return (1.0f - fraction_) * (*table)[index_] + fraction_ * (*table)[index_ + 1];
}

}  // namespace ulk
