#include "ulk/engine/Filter3.h"

#include <algorithm>
#include <cmath>

namespace ulk {

Filter3::Filter3(float sampleRate, Random31& random) : Filter3(sampleRate, random, Unfilled{}) {
  Filter3* self = this;
  fillDriftTables(&self, 1);
}

Filter3::Filter3(float sampleRate, Random31& random, Unfilled)
    : drift1Table_(new float[kDriftTableSize]),
      drift2Table_(new float[kDriftTableSize]),
      rateFactor_(std::min(1.0f, 44100.0f / sampleRate)),
      driftRandom_(random) {
  random.skip(2 * kDriftTableSize);
}

void Filter3::fillDriftTables(Filter3* const* filters, int count) {
  // A running average that settles just below 1 for the first table and just above 1 for the
  // second; each filter draws its own values. Each filter's values depend on its previous one:
  // filling several side by side overlaps those chains.
  constexpr int kGroup = 8;
  for (int first = 0; first < count; first += kGroup) {
    const int n = std::min(kGroup, count - first);
    Filter3* const* group = filters + first;
    float d[kGroup] = {};
    for (int i = 0; i < kDriftTableSize; ++i)
      for (int k = 0; k < n; ++k) {
        d[k] = (d[k] + 1.0f - 0.08f * group[k]->driftRandom_.nextUnit()) * 0.5f;
        group[k]->drift1Table_[i] = d[k];
      }
    for (int i = 0; i < kDriftTableSize; ++i)
      for (int k = 0; k < n; ++k) {
        d[k] = (d[k] + 1.0f + 0.04f * group[k]->driftRandom_.nextUnit()) * 0.5f;
        group[k]->drift2Table_[i] = d[k];
      }
  }
}

void Filter3::process(float* sample, float cutoff, float resonance) {
  const float fc = cutoff * rateFactor_ * 0.5f;
  halfRateCutoff_ = fc;
  frequencyCorrection_ = 1.873f * fc * fc * fc + 0.4955f * fc * fc - 0.649f * fc + 0.9988f;
  resonanceCorrection_ = -3.5364f * fc * fc + 1.8409f * fc + 0.9968f;
  const float x = -kPi * frequencyCorrection_ * fc;
  const float x2 = x * x;
  const float e = 1.0f + x + x2 * 0.5f + x2 * x * 0.16666667f + x2 * x2 * 0.041666668f +
                  x2 * x2 * x * 0.008333334f;
  g_ = (1.0f - e) * kScale;

  driftIndex_ = (driftIndex_ + 1) & (kDriftTableSize - 1);
  drift1_ = drift1Table_[driftIndex_];
  drift2_ = drift2Table_[driftIndex_];

  filterStages(*sample, resonance * drift1_);
  output_ = filterStages(*sample, resonance * drift2_);

  if (cutoff > 0.45f) {
    const float d = 1.0f - (cutoff - 0.55f) * 1.15f;
    feedback_ *= d;
    output_ = output_ * 0.75f + output_ * d * 0.25f;
  }
  *sample = output_;
}

float Filter3::filterStages(float input, float resonance) {
  const float u = (input - 2.5f * resonance * feedback_ * resonanceCorrection_) * 2.35f;
  float previous = u;
  bool first = true;
  for (float& s : s_) {
    const float in = first ? saturate(previous) : saturate(2.35f * previous);
    s = s + g_ * (in - saturate(2.35f * s));
    previous = s;
    first = false;
  }
  const float r = previousFinal_;
  previousFinal_ = s_[7];

  // Feedback saturator: unity for small values, negative values slightly softer.
  float f = r * 1.2f;
  if (!(f > 0.0f)) f *= 0.985f;
  const float w = 2.0f * f;
  const float a = std::abs(2.0f * w);
  const float p = (3.0f + a) * a + 6.0f;
  feedback_ = w * p / (p * a + 12.0f) / 1.2f;
  return r;
}

}  // namespace ulk
