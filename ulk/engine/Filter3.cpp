#include "ulk/engine/Filter3.h"

#include <algorithm>
#include <cmath>

namespace ulk {

Filter3::Filter3(float sampleRate, Random31& random) : Filter3(sampleRate, random, Unfilled{}) {
  Filter3* self = this;
  fillDriftTables(&self, 1);
}

Filter3::Filter3(float sampleRate, Random31& random, Unfilled)
    : rateFactor_(std::min(1.0f, 44100.0f / sampleRate)),
      driftRandom_(random) {
  random.skip(2 * kDriftTableSize);
}

template <size_t... I>
void Filter3::fillGroup(Filter3* const* group, std::index_sequence<I...>) {
  // A running average that settles just below 1 for the first table and just above 1 for the
  // second; each filter draws its own values. Each value depends on the one before it: the
  // filters of a group run side by side, so that their chains overlap.
  constexpr size_t n = sizeof...(I);
  for (size_t k = 0; k < n; ++k) group[k]->makeDriftTables();
  Random31 random[n] = {group[I]->driftRandom_...};
  float* table1[n] = {group[I]->drift1Table_.get()...};
  float* table2[n] = {group[I]->drift2Table_.get()...};
  float d[n] = {};
  for (int i = 0; i < kDriftTableSize; ++i)
    for (size_t k = 0; k < n; ++k) {
      d[k] = (d[k] + 1.0f - 0.08f * random[k].nextUnit()) * 0.5f;
      table1[k][i] = d[k];
    }
  for (int i = 0; i < kDriftTableSize; ++i)
    for (size_t k = 0; k < n; ++k) {
      d[k] = (d[k] + 1.0f + 0.04f * random[k].nextUnit()) * 0.5f;
      table2[k][i] = d[k];
    }
  for (size_t k = 0; k < n; ++k) group[k]->driftRandom_ = random[k];
}

void Filter3::makeDriftTables() {
  if (!drift1Table_) drift1Table_.reset(new float[kDriftTableSize]);
  if (!drift2Table_) drift2Table_.reset(new float[kDriftTableSize]);
}

void Filter3::fillDriftTables(Filter3* const* filters, int count) {
  int k = 0;
  for (; k + 6 <= count; k += 6) fillGroup(filters + k, std::make_index_sequence<6>{});
  for (; k < count; ++k) fillGroup(filters + k, std::make_index_sequence<1>{});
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
