/*
 * Feeds impulses, constants and sines through the decimating filter, the two-mode chorus engine
 * and single chorus delay lines, and compares the results with known taps, delay limits and the
 * dry signal. Each case builds fresh objects, because filter history, delay contents and sweep
 * position carry over from one call to the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "TestHelpers.h"
#include "ulk/engine/ChorusEngine.h"
#include "ulk/engine/Decimator9.h"

namespace ulk {
namespace {

TEST(Decimator9, TapsAndDcGain) {
  Decimator9 impulse;
  const float h[10] = {Decimator9::kH9, Decimator9::kH7, Decimator9::kH5, Decimator9::kH3, Decimator9::kH1,
                       Decimator9::kH1, Decimator9::kH3, Decimator9::kH5, Decimator9::kH7, Decimator9::kH9};
  // Two calls more than there are taps: the last two must read exactly 0, so the impulse has left
  // the filter.
  for (int i = 0; i < 12; ++i) {
    const float y = impulse.Calc(i == 0 ? 1.0f : 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(y, i < 10 ? h[i] : 0.0f) << "tap " << i;
  }
  Decimator9 dc;
  float y = 0;
  // Ten calls fill all ten taps. One input alone reaches half the gain, since its taps sum to 0.5.
  for (int i = 0; i < 10; ++i) y = dc.Calc(1.0f, 0.0f);
  EXPECT_NEAR(y, 0.5f, 1e-6f);
}

struct ChorusRun {
  std::vector<float> first, second;
};

ChorusRun runChorus(float rate, float mode1, float mode2, int frames) {
  Params params;
  params.set(34, mode1);
  params.set(35, mode2);
  ChorusEngine chorus(rate, &params);
  ChorusRun run;
  for (int i = 0; i < frames; ++i) {
    const float x = float(0.3 * std::sin(2 * M_PI * 440.0 * i / rate));
    float a = x, b = x;
    chorus.process(&a, &b);
    run.first.push_back(a);
    run.second.push_back(b);
  }
  return run;
}

TEST(ChorusEngine, ModesOffIsDryAndOnWidens) {
  struct Case {
    float mode1, mode2;
    bool wet;
  };
  const Case cases[] = {{0, 0, false}, {1, 0, true}, {0, 1, true}, {1, 1, true}};
  for (const auto& c : cases) {
    const float rate = 44100;
    auto run = runChorus(rate, c.mode1, c.mode2, 44100);
    EXPECT_TRUE(test::allFinite(run.first) && test::allFinite(run.second));
    double diff = 0, dryDiff = 0;
    // Skips the first 4410 frames, a tenth of a second, which leaves the 39690 that the mean below
    // divides by.
    for (size_t i = 4410; i < run.first.size(); ++i) {
      // Must stay the same expression as in runChorus, because the dry case demands a difference
      // of exactly 0.
      const float x = float(0.3 * std::sin(2 * M_PI * 440.0 * double(i) / rate));
      diff += std::fabs(run.first[i] - run.second[i]);
      dryDiff += std::fabs(run.first[i] - x);
    }
    if (c.wet) {
      EXPECT_GT(diff / 39690, 0.01) << c.mode1 << c.mode2;
      EXPECT_LT(test::peak(run.first), 1.5);
    } else {
      EXPECT_EQ(diff, 0.0);
      EXPECT_EQ(dryDiff, 0.0);
    }
  }
}

TEST(Chorus, DelaySweepsBetweenItsLimits) {
  struct Case {
    float rate;
  };
  for (const Case c : {Case{44100}, Case{96000}}) {
    Chorus a(c.rate, 1.0f, 0.5f, 7.0f), b(c.rate, 0.0f, 0.5f, 7.0f);
    // At 44100 this is 308 + 2001 = 2309.
    EXPECT_EQ(a.length(), int(std::floor(c.rate * 0.007f)) + 2001);
    float lo = 1e9f, hi = 0;
    const float x = 0.0f;
    double opposite = 0;
    for (int i = 0; i < int(c.rate * 2); ++i) {
      a.process(&x);
      b.process(&x);
      lo = std::min(lo, a.currentDelay());
      hi = std::max(hi, a.currentDelay());
      opposite += a.sweepValue() + b.sweepValue();
    }
    const float ms = c.rate * 0.001f;
    // At 44100 one millisecond is 44.1 frames, so the delay runs from about 30.9 to 216.1 frames.
    EXPECT_NEAR(lo, 0.1f * 7 * ms, 0.05f * ms) << c.rate;
    EXPECT_NEAR(hi, 0.7f * 7 * ms, 0.05f * ms) << c.rate;
    EXPECT_NEAR(opposite / (c.rate * 2), 0.0, 1e-3) << "the two lines sweep in opposite phase";
  }
}

TEST(Chorus, DelayedCopyOfTheInput) {
  // With the sweep at its lower end the line delays by about 0.1 x 7 ms.
  Chorus line(44100, 0.0f, 0.0001f, 7.0f);
  std::vector<float> out;
  for (int i = 0; i < 400; ++i) {
    const float x = i == 10 ? 1.0f : 0.0f;
    out.push_back(line.process(&x));
  }
  int argmax = 0;
  for (int i = 0; i < 400; ++i) {
    if (std::fabs(out[i]) > std::fabs(out[argmax])) argmax = i;
  }
  // The impulse enters at frame 10 and is expected about 30.9 frames later, near frame 41.
  EXPECT_NEAR(argmax - 10, 0.1 * 7 * 44.1, 4);
}

}  // namespace
}  // namespace ulk
