#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "TestHelpers.h"
#include "tools/ulkblep/BlepStep.h"
#include "ulk/engine/BlepRing.h"
#include "ulk/engine/BlepTable.h"
#include "ulk/engine/RecOsc.h"
#include "ulk/engine/SawOsc.h"

namespace ulk {
namespace {

TEST(BlepTable, IsTheStepTheMakerComputes) {
  const std::array<float, kBlepTableSize> made = makeBlepStep();
  const float* t = blepTable();
  for (int i = 0; i < kBlepTableSize; ++i) ASSERT_EQ(std::memcmp(&t[i], &made[i], sizeof(float)), 0) << "entry " << i;
}

TEST(BlepTable, AnchorsOfTheStep) {
  const float* t = blepTable();
  EXPECT_NEAR(t[0], 0.0f, 1e-8f);
  struct Anchor {
    int entry;
    double value;
  };
  const Anchor anchors[] = {{64, 0.0014583661}, {128, 0.086208232}, {261, 1.2139803},
                            {512, 0.96987569},  {1024, 0.99170983}, {1536, 0.99982697}};
  for (const auto& a : anchors)
    EXPECT_NEAR(t[a.entry] / a.value, 1.0, 0.005) << "entry " << a.entry << " reads " << t[a.entry];

  int peakEntry = 0;
  for (int i = 0; i < 600; ++i) {
    if (t[i] > t[peakEntry]) peakEntry = i;
  }
  EXPECT_EQ(peakEntry, 261);
  for (int i = 0; i < 600; ++i) ASSERT_LE(t[i], t[peakEntry]) << i;
  // The end: 3,368 entries, exactly 1.0 from entry 2025 to the last, which covers the highest
  // entry a step residual reads (offset 1: entry 64 + 31 x 64, and the one after it).
  EXPECT_EQ(kBlepTableSize, 3368);
  EXPECT_EQ(kBlepSettledEntry, 2025);
  for (int i = kBlepSettledEntry; i < kBlepTableSize; ++i) ASSERT_EQ(t[i], 1.0f) << "entry " << i;
  const int lastRead = kBlepOversampling + 31 * kBlepOversampling + 1;
  EXPECT_EQ(lastRead, 2049);
  EXPECT_LT(lastRead, kBlepTableSize);
}

// A step residual settles: mixed in at the largest offset, its last tap reads the table's end and
// adds nothing, so the ring is silent once the 32 taps have played out.
TEST(BlepTable, AResidualEndsAtZero) {
  BlepRing ring;
  ring.mixIn(1.0f, 1.0f);
  std::vector<float> out;
  for (int k = 0; k < BlepRing::kLength; ++k) out.push_back(ring.advance());
  EXPECT_NE(out[0], 0.0f);
  EXPECT_EQ(out[BlepRing::kLength - 2], 0.0f) << "the last tap";
  EXPECT_EQ(out[BlepRing::kLength - 1], 0.0f) << "the first slot, cleared as it was played";
}

TEST(SawOsc, PitchAndRange) {
  struct Case {
    float rate, frequency, expected;
  };
  const Case cases[] = {{44100, 440, 440}, {44100, 1000, 1000}, {48000, 110, 110},
                        {96000, 3000, 3000}, {44100, 30000, 0.45f * 44100}};
  for (const auto& c : cases) {
    SawOsc saw(c.rate);
    std::vector<float> x(static_cast<size_t>(c.rate));
    for (float& v : x) v = saw.getNextSample(c.frequency);
    const double f = test::zeroCrossingFrequency(x, 100, x.size(), c.rate);
    EXPECT_NEAR(f, c.expected, c.expected * 2e-3) << "rate " << c.rate << " f " << c.frequency;
    EXPECT_LT(test::peak(x, 100, x.size()), 1.2) << c.frequency;
    EXPECT_TRUE(test::allFinite(x));
  }
}

// The step correction keeps aliases of a high saw far below those of the naive ramp.
TEST(SawOsc, AliasesAreSuppressed) {
  const double rate = 44100, f0 = 3520;
  SawOsc saw{float(rate)};
  std::vector<float> bl(16384), naive(16384);
  double phase = 0;
  for (size_t i = 0; i < bl.size(); ++i) {
    bl[i] = saw.getNextSample(float(f0));
    phase += f0 / rate;
    if (phase >= 1) phase -= 1;
    naive[i] = float(phase - 0.5);
  }
  // Harmonic 7 (24640 Hz) folds to 19460 Hz; between the harmonics 5 and 6 nothing belongs.
  const double alias = rate - 7 * f0;
  const double blAlias = test::levelAt(bl, 1000, bl.size(), alias, rate);
  const double naiveAlias = test::levelAt(naive, 1000, naive.size(), alias, rate);
  const double fundamental = test::levelAt(bl, 1000, bl.size(), f0, rate);
  EXPECT_GT(fundamental, 0.25);
  EXPECT_LT(blAlias, naiveAlias * 0.2) << blAlias << " vs " << naiveAlias;
}

TEST(RecOsc, ThresholdMapping) {
  const float inc = 0.01f;
  EXPECT_FLOAT_EQ(RecOsc::threshold(0.5f, inc), 0.5f);
  EXPECT_FLOAT_EQ(RecOsc::threshold(0.5f, 0.3f), 0.5f);
  EXPECT_NEAR(RecOsc::threshold(0.0f, inc), 0.1f + inc, 1e-6f);
  EXPECT_NEAR(RecOsc::threshold(1.0f, inc), 0.9f - inc, 1e-6f);
}

// The pulse is -0.5 from the wrap to the threshold and +0.5 after it: its mean tells the duty.
TEST(RecOsc, DutyCycleFollowsWidth) {
  struct Case {
    float width;
    double highFraction;
  };
  const double rate = 44100, f = 100;
  const double inc = f / rate;
  const Case cases[] = {{0.5f, 0.5}, {0.0f, 1 - (0.1 + inc)}, {1.0f, 1 - (0.9 - inc)}, {0.25f, 0.7}};
  for (const auto& c : cases) {
    RecOsc osc{float(rate)};
    std::vector<float> x(44100);
    for (float& v : x) v = osc.getNextSample(float(f), c.width);
    double mean = 0;
    for (size_t i = 441; i < x.size(); ++i) mean += x[i];
    mean /= double(x.size() - 441);
    EXPECT_NEAR(mean + 0.5, c.highFraction, 0.01) << "width " << c.width;
    EXPECT_NEAR(test::zeroCrossingFrequency(x, 441, x.size(), rate, false), f, 0.2) << "width " << c.width;
  }
}

TEST(RecOsc, WidthDroppingBelowPhaseGivesEdgeAtOnce) {
  RecOsc osc(44100);
  float v = 0;
  for (int i = 0; i < 100; ++i) v = osc.getNextSample(100, 1.0f);  // phase ~0.23, low part
  EXPECT_EQ(osc.state(), 1.0f);
  v = osc.getNextSample(100, 0.0f);  // threshold 0.1 is behind the phase
  EXPECT_EQ(osc.state(), -1.0f);
  EXPECT_TRUE(std::isfinite(v));
}

}  // namespace
}  // namespace ulk
