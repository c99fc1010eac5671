// The voice filter: a resonant low-pass ladder of eight nonlinear one-pole stages with a
// saturating, slightly asymmetric feedback path. Each sample runs through the ladder twice with
// the same input, each pass with the resonance scaled by its own slowly wandering drift value.
// The stage gain comes from a fifth-order series of the exponential; the nonlinearity is a
// rational approximation of tanh. Audio thread (construction: main thread).
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

#include "ulk/engine/Filter3Constants.h"
#include "ulk/engine/Random31.h"

namespace ulk {

class Filter3 {
 public:
  static constexpr int kDriftTableSize = 65536;

  // Fills both drift tables from `random`.
  Filter3(float sampleRate, Random31& random);
  // Takes the drift tables' draws from `random` as the constructor above does but makes no
  // tables: fillDriftTables makes and fills them. process() must not be called before.
  struct Unfilled {};
  Filter3(float sampleRate, Random31& random, Unfilled);
  // Makes and fills the tables of unfilled filters with the values their constructor above would
  // have drawn; several filters at once go faster than one after another.
  static void fillDriftTables(Filter3* const* filters, int count);

  // Filters *sample in place; cutoff 0 to 1, resonance 0 to 1.
  void process(float* sample, float cutoff, float resonance);
  // One pass of the ladder; returns the final-stage value left by the previous pass.
  float filterStages(float input, float resonance);

  // The stage nonlinearity: close to v x k / 2 for small values, tending to +-1.
  static float saturate(float v) {
    const float x = v * ladder::kInverseScale;
    const float a = x < 0.0f ? -x : x;
    const float p = (a + 3.0f) * a + 6.0f;
    return x * p / (p * a + 12.0f);
  }

  float rateFactor() const { return rateFactor_; }
  float stageGain() const { return g_; }
  float feedback() const { return feedback_; }
  float stage(int i) const { return s_[i]; }
  float driftValue1(int i) const { return drift1Table_[i]; }
  float driftValue2(int i) const { return drift2Table_[i]; }
  bool hasDriftTables() const { return drift1Table_ && drift2Table_; }

 private:
  // Takes a filter's state into its lanes and hands it back.
  friend class Filter3Bank;

  // Allocates the tables once; main thread.
  void makeDriftTables();
  template <size_t... I>
  static void fillGroup(Filter3* const* group, std::index_sequence<I...>);

  // State.
  float s_[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  float feedback_ = 0.0f;
  float previousFinal_ = 0.0f;
  // Coefficients of the current sample.
  float halfRateCutoff_ = 0.0f;
  float frequencyCorrection_ = 0.0f;
  float resonanceCorrection_ = 0.0f;
  float g_ = 0.0f;
  float drift1_ = 1.0f;
  float drift2_ = 1.0f;
  float output_ = 0.0f;
  std::unique_ptr<float[]> drift1Table_;
  std::unique_ptr<float[]> drift2Table_;
  int driftIndex_ = 0;
  float rateFactor_;
  // The generator as the tables' first draw found it; fillDriftTables draws from it.
  Random31 driftRandom_;
};

}  // namespace ulk
