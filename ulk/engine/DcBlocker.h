// One-pole DC blocker (high-pass): y = x - x[n-1] + c * y[n-1]. The stored input carries a tiny
// offset so that the state never decays into denormal numbers.
#pragma once

namespace ulk {

struct DcBlocker {
  float previousInput = 0.0f;
  float previousOutput = 0.0f;
  float outputCopy = 0.0f;
  static constexpr float kOffset = 1e-7f;

  float step(float x, float coefficient) {
    float y = x - previousInput + coefficient * previousOutput;
    previousOutput = y;
    outputCopy = y;
    previousInput = x + kOffset;
    return y;
  }
};

}  // namespace ulk
