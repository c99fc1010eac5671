/*
 * Ticks an envelope and an LFO one frame at a time and compares what comes out with times, levels
 * and ranges worked out beforehand. Envelopes are put into attack by hand, then the gate passed to
 * each tick moves them on. Durations are measured by counting ticks until a state change or a
 * wrap, so they are in frames and scale with the sample rate.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ulk/engine/Adsr.h"
#include "ulk/engine/Lfo.h"

namespace ulk {
namespace {

// Frames until the attack reaches 1 (and turns to decay).
int attackFrames(float rate, float attack) {
  Adsr env(rate);
  env.setState(Adsr::kAttack);
  int frames = 0;
  // The cap ends the loop if attack never completes; the test then fails on the count. The tick
  // that leaves attack is counted too.
  while (env.state() == Adsr::kAttack && frames < 10'000'000) {
    env.tick(true, attack, 0.5f, 0.5f, 0.5f);
    ++frames;
  }
  return frames;
}

int releaseFrames(float rate, float release, float sustain = 1.0f) {
  Adsr env(rate);
  env.setState(Adsr::kAttack);
  // At 44100 Hz the fastest attack takes about 247 frames, so 2000 gated ticks leave time to
  // settle at the sustain level before the release is timed.
  for (int i = 0; i < 2000; ++i) env.tick(true, 0.0f, 0.0f, sustain, release);
  int frames = 0;
  while (env.state() != Adsr::kOff && frames < 10'000'000) {
    env.tick(false, 0.0f, 0.0f, sustain, release);
    ++frames;
  }
  return frames;
}

TEST(Adsr, SegmentTimesInFrames) {
  struct Case {
    float rate, attack;
    int expected, tolerance;
  };
  // Attack 0: 999 / (1000 / 246.96 + 1000 / 176400) frames; attack 1: only the base step, 4 s
  // (the float position drifts by a fraction of a percent over so many small steps).
  const Case cases[] = {{44100, 0.0f, 247, 2}, {96000, 0.0f, 538, 3}, {44100, 1.0f, 176224, 1800}};
  for (const auto& c : cases) {
    EXPECT_NEAR(attackFrames(c.rate, c.attack), c.expected, c.tolerance) << c.rate << " " << c.attack;
  }
  EXPECT_NEAR(releaseFrames(44100, 0.0f), 0.004 * 44100, 3);
  EXPECT_NEAR(releaseFrames(44100, 1.0f), 999.0 / (1000.0 / (44100 * 20)), 0.015 * 20 * 44100);
  // The middle setting is only bounded by the two extremes, about 176 and 882000 frames.
  const int mid = releaseFrames(44100, 0.5f);
  EXPECT_GT(mid, 0.004 * 44100);
  EXPECT_LT(mid, 20 * 44100);
}

TEST(Adsr, SustainAndRelease) {
  Adsr env(44100);
  env.setState(Adsr::kAttack);
  float v = 0;
  for (int i = 0; i < 5000; ++i) v = env.tick(true, 0.0f, 0.0f, 1.0f, 0.0f);
  EXPECT_EQ(env.state(), Adsr::kSustain);
  EXPECT_FLOAT_EQ(v, 1.0f);
  // One ungated tick both changes the state and moves the level: 999 less a step of 1000 / 176.4
  // is 993.33, and 0.99333 to the fifth power is about 0.967.
  v = env.tick(false, 0.0f, 0.0f, 1.0f, 0.0f);
  EXPECT_EQ(env.state(), Adsr::kRelease);
  EXPECT_NEAR(v, std::pow(993.33f / 1000.0f, 5.0f), 1e-3f);  // from 1, first step taken

  Adsr decay(44100);
  decay.setState(Adsr::kAttack);
  for (int i = 0; i < 20000; ++i) v = decay.tick(true, 0.0f, 0.2f, 0.3f, 0.0f);
  EXPECT_EQ(decay.state(), Adsr::kSustain);
  EXPECT_FLOAT_EQ(v, 0.3f);
}

TEST(Adsr, ReleaseDuringAttackStartsAtReachedLevel) {
  Adsr env(44100);
  env.setState(Adsr::kAttack);
  float v = 0;
  while (v < 0.5f) v = env.tick(true, 0.5f, 0.0f, 1.0f, 0.3f);
  // Just past 0.5. A release starting from full level instead would come out near 1 and break the
  // upper bound below.
  const float reached = v;
  const float first = env.tick(false, 0.5f, 0.0f, 1.0f, 0.3f);
  EXPECT_EQ(env.state(), Adsr::kRelease);
  EXPECT_LE(first, reached);
  EXPECT_GT(first, reached * 0.9f);
  float previous = first;
  while (env.state() == Adsr::kRelease) {
    v = env.tick(false, 0.5f, 0.0f, 1.0f, 0.3f);
    ASSERT_LE(v, previous + 1e-6f);
    previous = v;
  }
  EXPECT_EQ(v, 0.0f);
}

TEST(Adsr, AttackPositionForLevelContinuesFromLevel) {
  Adsr env(44100);
  for (float level : {0.0f, 0.25f, 0.5f, 0.9f}) {
    Adsr e(44100);
    // The tolerance below has to cover the one attack step that the tick takes from this position.
    e.setPosition(env.attackPositionForLevel(level));
    e.setState(Adsr::kAttack);
    const float v = e.tick(true, 0.5f, 0.5f, 0.5f, 0.5f);
    EXPECT_NEAR(v, level, 0.01f) << level;
  }
}

// Frames from one wrap of the LFO to the next.
double cycleFrames(Lfo& lfo) {
  // Runs out the partial first cycle, so counting starts right at a wrap.
  do {
    lfo.tick(0);
  } while (!lfo.wrapped());
  long frames = 0;
  for (int cycles = 0; cycles < 4;) {
    lfo.tick(0);
    ++frames;
    if (lfo.wrapped()) ++cycles;
  }
  return double(frames) / 4.0;
}

TEST(Lfo, RateGivesCycleOf255Steps) {
  struct Case {
    float rate, hz;
  };
  for (const Case c : {Case{44100, 1.0f}, Case{44100, 2.0f}, Case{48000, 10.0f}, Case{96000, 0.5f}}) {
    Random31 random(1);
    Lfo lfo(c.rate, random);
    lfo.setRate(c.hz);
    // A frame advances 256 x hz / rate table steps and a cycle is 255 of them: 48000 Hz at 10 Hz
    // gives 4781.25 frames.
    const double expected = c.rate / c.hz * 255.0 / 256.0;
    // The float phase accumulates a rounding drift of a few parts in 10,000.
    EXPECT_NEAR(cycleFrames(lfo), expected, expected * 3e-3) << c.rate << " " << c.hz;
  }
}

TEST(Lfo, ShapesAndTheirRanges) {
  struct Case {
    int shape;
    float min, max;
  };
  const Case cases[] = {{0, -1, 1}, {1, -1, 1}, {2, -1, 1}, {3, -1, 1}, {4, -1, 1}, {7, 0, 1}};
  for (const auto& c : cases) {
    Random31 random(1);
    Lfo lfo(1000, random);
    lfo.setRate(10);
    // Both start outside every range, so the first sample replaces them.
    float lo = 10, hi = -10;
    for (int i = 0; i < 5000; ++i) {
      const float v = lfo.tick(c.shape);
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    EXPECT_GE(lo, c.min) << c.shape;
    EXPECT_LE(hi, c.max) << c.shape;
    // Rules out a shape that stays constant, which would pass the range checks.
    EXPECT_GT(hi - lo, 0.5f) << c.shape;
  }
}

TEST(Lfo, SquareHalvesAndSampleAndHold) {
  Random31 random(1);
  Lfo lfo(25600, random);  // 256 / 25600 x 100 Hz: one table step a frame
  lfo.setRate(100);
  int high = 0, low = 0;
  for (int i = 0; i < 255; ++i) {
    const float v = lfo.tick(3);
    high += v > 0.99f;
    low += v < -0.99f;
  }
  // 128 and 127 add up to all 255 frames, so no sample lies between the two levels.
  EXPECT_EQ(high, 128);
  EXPECT_EQ(low, 127);

  Random31 random2(1);
  Lfo sh(25600, random2);
  sh.setRate(100);
  // The phase starts at 0 and first wraps when it has passed 255.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(sh.tick(4), 0.0f) << "first cycle holds 0, frame " << i;
  const float held = sh.tick(4);
  EXPECT_NE(held, 0.0f);
  // With the frame above, these make one full cycle of 255 frames on a single held value.
  for (int i = 0; i < 254; ++i) ASSERT_EQ(sh.tick(4), held);
}

}  // namespace
}  // namespace ulk
