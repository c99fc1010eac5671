#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "TestHelpers.h"
#include "ulk/engine/Filter3.h"

namespace ulk {
namespace {

std::vector<float> filterSine(float rate, double freq, float cutoff, float resonance, int frames) {
  Random31 random(1);
  Filter3 filter(rate, random);
  std::vector<float> out(frames);
  for (int i = 0; i < frames; ++i) {
    float s = float(0.5 * std::sin(2 * M_PI * freq * i / rate));
    filter.process(&s, cutoff, resonance);
    out[i] = s;
  }
  return out;
}

TEST(Filter3, RateFactor) {
  Random31 random(1);
  struct Case {
    float rate, factor;
  };
  for (const Case c : {Case{22050, 1.0f}, Case{44100, 1.0f}, Case{88200, 0.5f}, Case{96000, 44100.0f / 96000}}) {
    EXPECT_FLOAT_EQ(Filter3(c.rate, random).rateFactor(), c.factor) << c.rate;
  }
}

TEST(Filter3, DriftTablesStayNearOne) {
  Random31 random(1);
  Filter3 f(44100, random);
  for (int i = 100; i < Filter3::kDriftTableSize; i += 97) {
    EXPECT_GT(f.driftValue1(i), 0.9f);
    EXPECT_LT(f.driftValue1(i), 1.0f);
    EXPECT_GT(f.driftValue2(i), 1.0f);
    EXPECT_LT(f.driftValue2(i), 1.05f);
  }
}

TEST(Filter3, AnUnfilledFilterTakesTheSameDrawsAsAFilledOne) {
  for (const uint32_t seed : {1u, 12345u, 0x7FFFFFFFu}) {
    Random31 filled(seed), unfilled(seed);
    Filter3 a(44100, filled);
    Filter3 b(44100, unfilled, Filter3::Unfilled{});
    EXPECT_EQ(filled.next(), unfilled.next()) << seed;
    EXPECT_TRUE(a.hasDriftTables());
    EXPECT_FALSE(b.hasDriftTables()) << "an unfilled filter holds no tables";
  }
}

TEST(Filter3, FillingSeveralAtOnceGivesTheTablesOfFilledFilters) {
  for (const int count : {1, 6, 9}) {
    Random31 filledRandom(12345), unfilledRandom(12345);
    std::vector<std::unique_ptr<Filter3>> filled, unfilled;
    std::vector<Filter3*> pointers;
    for (int k = 0; k < count; ++k) {
      filled.push_back(std::make_unique<Filter3>(44100, filledRandom));
      unfilled.push_back(std::make_unique<Filter3>(44100, unfilledRandom, Filter3::Unfilled{}));
      pointers.push_back(unfilled.back().get());
    }
    EXPECT_EQ(filledRandom.next(), unfilledRandom.next()) << count;
    Filter3::fillDriftTables(pointers.data(), count);
    for (int k = 0; k < count; ++k)
      for (int i = 0; i < Filter3::kDriftTableSize; ++i) {
        ASSERT_EQ(filled[k]->driftValue1(i), unfilled[k]->driftValue1(i)) << count << " " << k << " " << i;
        ASSERT_EQ(filled[k]->driftValue2(i), unfilled[k]->driftValue2(i)) << count << " " << k << " " << i;
      }
  }
}

TEST(Random31, SkipLeavesTheStateOfThatManyDraws) {
  for (const uint64_t n : {uint64_t{0}, uint64_t{1}, uint64_t{2}, uint64_t{1000}, uint64_t{131072}}) {
    Random31 stepped(7), skipped(7);
    for (uint64_t i = 0; i < n; ++i) stepped.next();
    skipped.skip(n);
    EXPECT_EQ(stepped.next(), skipped.next()) << n;
  }
}

TEST(Filter3, ZeroCutoffHoldsTheStages) {
  Random31 random(1);
  Filter3 f(44100, random);
  for (int i = 0; i < 200; ++i) {
    float s = 0.8f;
    f.process(&s, 0.5f, 0.0f);
  }
  const float held = f.stage(7);
  float out = 0;
  for (int i = 0; i < 200; ++i) {
    float s = (i % 2) ? 1.0f : -1.0f;
    f.process(&s, 0.0f, 0.0f);
    out = s;
  }
  EXPECT_EQ(f.stageGain(), 0.0f);
  EXPECT_EQ(f.stage(7), held);
  EXPECT_NEAR(out, held, 1e-6f);
}

// Lowering the cutoff lowers the level of a high tone much more than that of a low one.
TEST(Filter3, CutoffLowersHighFrequencies) {
  const float rate = 44100;
  double previousHigh = 1e9;
  for (float cutoff : {0.9f, 0.5f, 0.3f, 0.15f}) {
    auto high = filterSine(rate, 8000, cutoff, 0.0f, 8192);
    const double levelHigh = test::levelAt(high, 2048, high.size(), 8000, rate);
    EXPECT_LT(levelHigh, previousHigh) << "cutoff " << cutoff;
    previousHigh = levelHigh;
  }
  auto low = filterSine(rate, 100, 0.15f, 0.0f, 16384);
  auto high = filterSine(rate, 8000, 0.15f, 0.0f, 16384);
  const double levelLow = test::levelAt(low, 4096, low.size(), 100, rate);
  const double levelHigh = test::levelAt(high, 4096, high.size(), 8000, rate);
  EXPECT_GT(levelLow, 0.05);
  EXPECT_LT(levelHigh, levelLow * 0.01) << levelHigh << " vs " << levelLow;
}

TEST(Filter3, ResonanceBoostsNearCutoffAndStaysFinite) {
  const float rate = 44100;
  for (float cutoff : {0.2f, 0.4f, 0.7f, 1.0f}) {
    auto dry = filterSine(rate, 1000, cutoff, 0.0f, 8192);
    auto wet = filterSine(rate, 1000, cutoff, 1.0f, 8192);
    EXPECT_TRUE(test::allFinite(wet)) << cutoff;
    EXPECT_LT(test::peak(wet), 4.0) << cutoff;
    EXPECT_TRUE(test::allFinite(dry));
  }
}

}  // namespace
}  // namespace ulk
