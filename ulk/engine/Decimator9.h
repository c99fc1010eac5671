// Half-band decimating filter of ten taps (coefficients in 1/16384 steps). Called with the second
// sample of the pair at 0, it is a symmetric ten-tap low-pass with gain 0.5 at DC and a delay of
// 4.5 samples.
#pragma once

namespace ulk {

class Decimator9 {
 public:
  // One step: x0 the first and x1 the second sample of an input pair; returns one output.
  float Calc(float x0, float x1) {
    const float p9 = kH9 * x0, p7 = kH7 * x0, p5 = kH5 * x0, p3 = kH3 * x0, p1 = kH1 * x0;
    const float q = kH0 * x1;
    const float out = s8_ + p9;
    s8_ = s7_ + p7;
    s7_ = s6_ + p5;
    s6_ = s5_ + p3;
    s5_ = s4_ + p1;
    s4_ = s3_ + p1 + q;
    s3_ = s2_ + p3;
    s2_ = s1_ + p5;
    s1_ = s0_ + p7;
    s0_ = p9;
    return out;
  }

  static constexpr float kH0 = 8192.0f / 16384.0f;
  static constexpr float kH1 = 5042.0f / 16384.0f;
  static constexpr float kH3 = -1277.0f / 16384.0f;
  static constexpr float kH5 = 429.0f / 16384.0f;
  static constexpr float kH7 = -116.0f / 16384.0f;
  static constexpr float kH9 = 18.0f / 16384.0f;

 private:
  float s0_ = 0, s1_ = 0, s2_ = 0, s3_ = 0, s4_ = 0, s5_ = 0, s6_ = 0, s7_ = 0, s8_ = 0;
};

}  // namespace ulk
