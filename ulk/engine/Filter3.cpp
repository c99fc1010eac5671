/*
 * Filters one sample at a time through an eight-stage ladder that runs twice per sample. Two drift
 * tables, filled at construction or later by fillDriftTables, make the resonance wander. process
 * derives the stage gain and the corrections from the cutoff, reads the next drift pair and calls
 * filterStages for each pass. Both passes work on the same stages, feedback and previous final
 * value, so their order matters.
 */
#include "ulk/engine/Filter3.h"

#include <algorithm>
#include <cmath>

namespace ulk {

using namespace ladder;

Filter3::Filter3(float sampleRate, Random31& random) : Filter3(sampleRate, random, Unfilled{}) {
  Filter3* self = this;
  fillDriftTables(&self, 1);
}

Filter3::Filter3(float sampleRate, Random31& random, Unfilled)
    : rateFactor_(std::min(1.0f, 44100.0f / sampleRate)),
      driftRandom_(random) {
  // driftRandom_ copied the generator before this skip, so the tables can be drawn later while
  // random already stands past their 131072 draws.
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
      d[k] = (d[k] + 1.0f - kDrift1Spread * random[k].nextUnit()) * 0.5f;
      table1[k][i] = d[k];
    }
  // d carries over from the end of the first table, so the second must be filled after it.
  for (int i = 0; i < kDriftTableSize; ++i)
    for (size_t k = 0; k < n; ++k) {
      d[k] = (d[k] + 1.0f + kDrift2Spread * random[k].nextUnit()) * 0.5f;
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
  // At 88200 Hz the rate factor is 0.5 and halves the cutoff; at 44100 Hz and below it stays 1.
  const float fc = cutoff * rateFactor_ * kHalf;
  halfRateCutoff_ = fc;
  frequencyCorrection_ = kFrequencyCorrection3 * fc * fc * fc + kFrequencyCorrection2 * fc * fc -
                         kFrequencyCorrection1 * fc + kFrequencyCorrection0;
  resonanceCorrection_ = kResonanceCorrection2 * fc * fc + kResonanceCorrection1 * fc + kResonanceCorrection0;
  const float x = -kPi * frequencyCorrection_ * fc;
  const float x2 = x * x;
  const float e = 1.0f + x + x2 * 0.5f + x2 * x * kSeries3 + x2 * x2 * kSeries4 + x2 * x2 * x * kSeries5;
  g_ = (1.0f - e) * kScale;

  // The mask wraps 65535 to 0 and needs a power-of-two table size. The first sample reads entry 1.
  driftIndex_ = (driftIndex_ + 1) & (kDriftTableSize - 1);
  drift1_ = drift1Table_[driftIndex_];
  drift2_ = drift2Table_[driftIndex_];

  // The result is dropped because it is the final stage left by the last sample's second pass. The
  // second call returns the final stage that this pass leaves.
  filterStages(*sample, resonance * drift1_);
  output_ = filterStages(*sample, resonance * drift2_);

  if (cutoff > kDampingFrom) {
    const float d = 1.0f - (cutoff - kDampingCentre) * kDampingSlope;
    feedback_ *= d;
    output_ = output_ * kUndampedShare + output_ * d * kDampedShare;
  }
  *sample = output_;
}

float Filter3::filterStages(float input, float resonance) {
  const float u = (input - kFeedbackAmount * resonance * feedback_ * resonanceCorrection_) * kDrive;
  float previous = u;
  bool first = true;
  for (float& s : s_) {
    const float in = first ? saturate(previous) : saturate(kDrive * previous);
    s = s + g_ * (in - saturate(kDrive * s));
    previous = s;
    first = false;
  }
  const float r = previousFinal_;
  previousFinal_ = s_[7];

  // Feedback saturator: unity for small values, negative values slightly softer.
  float f = r * kFeedbackGain;
  if (!(f > 0.0f)) f *= kNegativeFeedback;
  const float w = 2.0f * f;
  const float a = std::abs(2.0f * w);
  const float p = (3.0f + a) * a + 6.0f;
  // For small f this is 2f * 6 / 12 = f; for large f it tends to 2f / |4f|, so to +-0.5, before
  // the gain is divided out.
  feedback_ = w * p / (p * a + 12.0f) / kFeedbackGain;
  return r;
}

}  // namespace ulk
