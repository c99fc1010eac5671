#include <gtest/gtest.h>

#include <algorithm>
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

// Full resonance lifts the band near the cutoff above what the filter passes without it, and
// stays finite and bounded; at the top of the range the damping holds it in.
TEST(Filter3, ResonanceBoostsNearCutoffAndStaysFinite) {
  const float rate = 44100;
  struct Case {
    float cutoff;
    double minBoost;  // of the best frequency, resonance 1 over resonance 0
  };
  for (const Case c : {Case{0.2f, 2.0}, Case{0.4f, 2.0}, Case{0.7f, 1.5}, Case{1.0f, 0.0}}) {
    double best = 0, bestFreq = 0;
    for (double freq = 100; freq < 18000; freq *= 1.12) {
      auto dry = filterSine(rate, freq, c.cutoff, 0.0f, 8192);
      auto wet = filterSine(rate, freq, c.cutoff, 1.0f, 8192);
      ASSERT_TRUE(test::allFinite(wet)) << c.cutoff << " " << freq;
      ASSERT_TRUE(test::allFinite(dry)) << c.cutoff << " " << freq;
      EXPECT_LT(test::peak(wet), 4.0) << c.cutoff << " " << freq;
      const double levelDry = test::levelAt(dry, 4096, dry.size(), freq, rate);
      const double levelWet = test::levelAt(wet, 4096, wet.size(), freq, rate);
      if (levelDry > 1e-4 && levelWet / levelDry > best) {
        best = levelWet / levelDry;
        bestFreq = freq;
      }
    }
    EXPECT_GT(best, c.minBoost) << "cutoff " << c.cutoff << ", best at " << bestFreq << " Hz";
  }
}

// The ladder worked out by hand from its description, in double precision, for one filter at
// 44100 Hz (rate factor 1). `damping` is the factor d the description gives for the cutoff, 0
// where no damping applies; `withFeedback` false leaves the ladder without its feedback path.
struct LadderByHand {
  double s[8] = {};
  double feedback = 0, previousFinal = 0;

  static double T(double v) {
    const double a = std::fabs(v * 2.5e-05);
    const double p = (a + 3) * a + 6;
    return v * 2.5e-05 * p / (p * a + 12);
  }
  static double feedbackOf(double r) {
    double f = r * 1.2;
    if (!(f > 0)) f *= 0.985;
    const double w = 2 * f;
    const double a = std::fabs(2 * w);
    const double p = (3 + a) * a + 6;
    return w * p / (p * a + 12) / 1.2;
  }
  double pass(double input, double resonance, double rc, double g, bool withFeedback) {
    const double u = (input - (withFeedback ? 2.5 * resonance * feedback * rc : 0.0)) * 2.35;
    for (int i = 0; i < 8; ++i) s[i] += g * ((i == 0 ? T(u) : T(2.35 * s[i - 1])) - T(2.35 * s[i]));
    const double r = previousFinal;
    previousFinal = s[7];
    feedback = feedbackOf(r);
    return r;
  }
  double process(double x, double cutoff, double resonance, double drift1, double drift2, double damping,
                 bool withFeedback = true) {
    const double fc = cutoff * 0.5;
    const double corr = 1.873 * fc * fc * fc + 0.4955 * fc * fc - 0.649 * fc + 0.9988;
    const double rc = -3.5364 * fc * fc + 1.8409 * fc + 0.9968;
    const double e0 = -3.1415927 * corr * fc;
    const double e = 1 + e0 + e0 * e0 / 2 + e0 * e0 * e0 / 6 + e0 * e0 * e0 * e0 / 24 + e0 * e0 * e0 * e0 * e0 / 120;
    const double g = (1 - e) * 40000;
    pass(x, resonance * drift1, rc, g, withFeedback);
    double out = pass(x, resonance * drift2, rc, g, withFeedback);
    if (damping != 0) {
      feedback *= damping;
      out = out * 0.75 + out * damping * 0.25;
    }
    return out;
  }
};

// The filter against the hand-worked ladder over a tone at a usual level and a loud one that drives
// the stages and the feedback into their curves: the damping factor at cutoffs below and above 0.45 and at 1.0 (0.4825), full resonance
// with the drift, and resonance 0 as eight plain saturating stages.
TEST(Filter3, FollowsTheLadderWorkedByHand) {
  struct Case {
    float cutoff, resonance;
    double damping;
    bool feedbackPath;  // false: the hand ladder has no feedback path at all
    double amplitude;
  };
  const Case cases[] = {
      {0.3f, 0.9f, 0.0, true, 0.8},     {0.45f, 0.9f, 0.0, true, 0.8},    {0.5f, 0.9f, 1.0575, true, 0.8},
      {0.8f, 0.9f, 0.7125, true, 0.8},  {1.0f, 0.9f, 0.4825, true, 0.8},  {1.0f, 1.0f, 0.4825, true, 30000},
      {0.3f, 1.0f, 0.0, true, 30000},   {0.6f, 0.0f, 0.9425, false, 0.8}, {0.3f, 0.0f, 0.0, false, 30000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cutoff " << c.cutoff << ", resonance " << c.resonance << ", amplitude "
                                    << c.amplitude);
    Random31 random(7);
    Filter3 filter(44100, random);
    LadderByHand hand;
    double worst = 0, peak = 0;
    for (int n = 0; n < 400; ++n) {
      const double x = c.amplitude * std::sin(2 * M_PI * 300.0 * n / 44100.0);
      float s = float(x);
      filter.process(&s, c.cutoff, c.resonance);
      const int index = (n + 1) & (Filter3::kDriftTableSize - 1);
      const double expected = hand.process(x, c.cutoff, c.resonance, filter.driftValue1(index),
                                           filter.driftValue2(index), c.damping, c.feedbackPath);
      worst = std::max(worst, std::fabs(double(s) - expected));
      peak = std::max(peak, std::fabs(expected));
      ASSERT_NEAR(filter.feedback(), hand.feedback, 1e-4 + 1e-3 * std::fabs(hand.feedback)) << n;
    }
    EXPECT_GT(peak, 0.1 * c.amplitude);
    EXPECT_LT(worst, 1e-3 * peak) << "peak " << peak;
  }
}

// The feedback path is unity for small values and softer for negative ones (times 0.985); large
// values of either sign saturate towards 1 / 2.4. The stages themselves are symmetric.
TEST(Filter3, FeedbackIsSlightlyAsymmetric) {
  struct Case {
    float amplitude;
    double upOverFinal;  // feedback over the final stage it comes from, for +amplitude; 0: saturated
    double downOverUp;   // feedback of -amplitude over that of +amplitude
  };
  for (const Case c : {Case{0.01f, 1.0, -0.985}, Case{0.2f, 1.0, -0.985}, Case{100000.0f, 0.0, -1.0}}) {
    SCOPED_TRACE(c.amplitude);
    Random31 random(1), random2(1);
    Filter3 up(44100, random), down(44100, random2);
    float a = c.amplitude, b = -c.amplitude;
    up.process(&a, 0.4f, 0.5f);
    down.process(&b, 0.4f, 0.5f);
    ASSERT_GT(a, 0.0f);
    EXPECT_EQ(b, -a) << "the stages are symmetric";
    if (c.upOverFinal != 0) {
      EXPECT_NEAR(up.feedback() / a, c.upOverFinal, 2e-3);
    } else {
      EXPECT_NEAR(up.feedback(), 1 / 2.4, 0.01);
    }
    EXPECT_NEAR(down.feedback() / up.feedback(), c.downOverUp, 2e-3);
  }
}

}  // namespace
}  // namespace ulk
