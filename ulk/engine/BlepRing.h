// The 32-sample ring into which the oscillators mix the residual of each band-limited step and
// from which they play it out, one value a sample.
#pragma once

#include <array>

#include "ulk/engine/BlepTable.h"

namespace ulk {

class BlepRing {
 public:
  static constexpr int kLength = 32;

  BlepRing() : table_(blepTable()) { ring_.fill(0.0f); }

  // Adds scale x (1 - step) from `offset` samples (0 to 1) after the jump on.
  void mixIn(float offset, float scale) {
    // A changing frequency can push the offset a hair outside 0..1 (and a zero increment makes
    // it NaN); keep the walk inside the table.
    float o = offset;
    if (!(o > 0.0f)) o = 0.0f;
    if (o > 1.0f) o = 1.0f;
    const float x = o * static_cast<float>(kBlepOversampling);
    int i = static_cast<int>(x);
    const float f = x - static_cast<float>(i);
    for (int j = 0; j < kLength; ++j) {
      const float step = table_[i] + (table_[i + 1] - table_[i]) * f;
      ring_[(index_ + j) & (kLength - 1)] += scale * (1.0f - step);
      i += kBlepOversampling;
    }
  }

  // Clears the current slot, moves on and returns this sample's correction.
  float advance() {
    ring_[index_] = 0.0f;
    index_ = (index_ + 1) & (kLength - 1);
    last_ = ring_[index_];
    return last_;
  }

  float lastValue() const { return last_; }

 private:
  const float* table_;
  std::array<float, kLength> ring_;
  int index_ = 0;
  float last_ = 0.0f;
};

}  // namespace ulk
