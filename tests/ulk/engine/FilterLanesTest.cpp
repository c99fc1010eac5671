// The voice filters in SIMD lanes against each voice's own filter: the same samples (within
// 1e-6) for every lane count, and the whole engine alike with the lanes on and off.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "TestHelpers.h"
#include "ulk/engine/Filter3.h"

namespace ulk {
namespace {

TEST(FilterLanes, EachLaneFiltersAsItsOwnFilter) {
  constexpr int kFrames = 20000;
  for (int count : {1, 2, 3, 4}) {
    Random31 randomA(5), randomB(5);
    std::vector<std::unique_ptr<Filter3>> lanes, own;
    for (int i = 0; i < count; ++i) {
      lanes.push_back(std::make_unique<Filter3>(44100.0f, randomA));
      own.push_back(std::make_unique<Filter3>(44100.0f, randomB));
    }
    Random31 signal(9);
    float worst = 0.0f;
    for (int n = 0; n < kFrames; ++n) {
      Filter3* filters[4];
      float samples[4], cutoffs[4], resonances[4];
      for (int i = 0; i < count; ++i) {
        filters[i] = lanes[static_cast<size_t>(i)].get();
        samples[i] = signal.nextUnit() - 0.5f;
        // Cutoffs sweep through the whole range (also past 0.45, where the output is damped);
        // the resonance climbs to self-oscillation.
        cutoffs[i] = 0.5f + 0.5f * std::sin(0.0007f * static_cast<float>(n) + static_cast<float>(i));
        resonances[i] = std::fmod(0.00011f * static_cast<float>(n) * static_cast<float>(i + 1), 1.0f);
      }
      float expected[4];
      for (int i = 0; i < count; ++i) {
        expected[i] = samples[i];
        own[static_cast<size_t>(i)]->process(&expected[i], cutoffs[i], resonances[i]);
      }
      Filter3::processLanes(filters, samples, cutoffs, resonances, count);
      for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(std::isfinite(samples[i]));
        worst = std::max(worst, std::fabs(samples[i] - expected[i]));
      }
    }
    EXPECT_LE(worst, 1e-6f) << count << " lanes";
    for (int i = 0; i < count; ++i) {
      EXPECT_NEAR(lanes[static_cast<size_t>(i)]->feedback(), own[static_cast<size_t>(i)]->feedback(), 1e-6f);
      EXPECT_EQ(lanes[static_cast<size_t>(i)]->stageGain(), own[static_cast<size_t>(i)]->stageGain());
    }
  }
}

TEST(FilterLanes, TheEngineSoundsTheSameWithAndWithoutLanes) {
  // Six held voices (four lanes and two), chorus on, resonance and filter envelope up.
  const float values[kNumParams] = {0, 0.6f, 0.5f, 1, 1, 0.5f, 0.2f, 1, 0, 0.4f, 0.1f, 0, 0.6f, 0.7f, 0, 0.3f,
                                    0.2f, 0.5f, 0, 0.6f, 0, 0.5f, 0.8f, 0.4f, 0.3f, 0, 0, 0, 0, 0.3f, 1, 0,
                                    0, 0.5f, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  SynthEngine lanes(44100.0f, 3), own(44100.0f, 3);
  own.setFilterLanes(false);
  for (SynthEngine* e : {&lanes, &own}) {
    test::applyValues(*e, values);
    for (int n : {48, 52, 55, 59, 62, 65}) e->setNoteOn(n, 0, 0.8f);
  }
  float worst = 0.0f;
  for (int i = 0; i < 22050; ++i) {
    if (i == 11025)
      for (SynthEngine* e : {&lanes, &own}) e->setNoteOff(52, 0);
    float l1, r1, l2, r2;
    lanes.process(&l1, &r1);
    own.process(&l2, &r2);
    ASSERT_TRUE(std::isfinite(l1) && std::isfinite(r1));
    worst = std::max({worst, std::fabs(l1 - l2), std::fabs(r1 - r2)});
  }
  EXPECT_LE(worst, 1e-6f);
  EXPECT_EQ(lanes.soundingVoices(), 6);
}

}  // namespace
}  // namespace ulk
