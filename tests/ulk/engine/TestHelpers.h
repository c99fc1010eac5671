// Shared helpers of the engine tests: parameter set-ups, renders and the signal measurements.
#pragma once

#include <vector>

#include "ulk/SignalMeasures.h"
#include "ulk/engine/SynthEngine.h"

namespace ulk::test {

// The values of the factory record "default", by parameter index.
inline const float kDefaultValues[kNumParams] = {
    0, 0.5f, 0.5f, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0.5f, 0, 1, 1, 0,
    0, 0, 0, 0, 0, 0, 1, 0, 0, 0.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

inline void applyValues(SynthEngine& engine, const float* values) {
  for (int i = 0; i < kNumParams; ++i) {
    engine.params().set(i, i == 42 ? values[i] / 5.0f : values[i]);
  }
}

struct Stereo {
  std::vector<float> left, right;
};

inline Stereo render(SynthEngine& engine, int frames) {
  Stereo out;
  out.left.resize(frames);
  out.right.resize(frames);
  for (int i = 0; i < frames; ++i) engine.process(&out.left[i], &out.right[i]);
  return out;
}

}  // namespace ulk::test
