// The voice filters in SIMD lanes against each voice's own filter: the same samples (within
// 1e-6) for every lane count, with filters joining and leaving the lanes, and the whole engine
// alike with the lanes on and off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <vector>

#include "TestHelpers.h"
#include "ulk/engine/Filter3.h"
#include "ulk/engine/Filter3Bank.h"

namespace ulk {
namespace {

// One frame of `count` filters in the lanes of a bank, loaded before and written back after:
// samples[i] of filters[i] in place with cutoffs[i] and resonances[i].
void processInLanes(Filter3* const* filters, float* samples, const float* cutoffs, const float* resonances,
                    int count) {
  Filter3Bank bank;
  for (int i = 0; i < count; ++i) {
    bank.load(i, *filters[i]);
    bank.setInput(i, samples[i], cutoffs[i], resonances[i]);
  }
  bank.process();
  for (int i = 0; i < count; ++i) samples[i] = bank.output(i);
  bank.storeAll();
}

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
      processInLanes(filters, samples, cutoffs, resonances, count);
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

void expectSameState(const Filter3& lane, const Filter3& own, const char* when, int count, int i) {
  for (int k = 0; k < 8; ++k)
    EXPECT_NEAR(lane.stage(k), own.stage(k), 1e-6f) << when << count << " lanes, lane " << i << ":" << k;
  EXPECT_NEAR(lane.feedback(), own.feedback(), 1e-6f) << when << count << " lanes, lane " << i;
  EXPECT_EQ(lane.stageGain(), own.stageGain()) << when << count << " lanes, lane " << i;
}

TEST(FilterLanes, FiltersJoiningAndLeavingTheBankFilterAsTheirOwn) {
  // Each lane sounds for a while, falls silent and comes back, out of step with the others, so
  // every group of four runs empty, with two lanes and with four while its neighbours go on.
  // A filter that leaves the bank holds exactly what its own filter holds.
  constexpr int kFrames = 4000;
  for (int count = 1; count <= Filter3Bank::kLanes; ++count) {
    Random31 randomA(5), randomB(5);
    std::vector<std::unique_ptr<Filter3>> lanes, own;
    for (int i = 0; i < count; ++i) {
      lanes.push_back(std::make_unique<Filter3>(44100.0f, randomA));
      own.push_back(std::make_unique<Filter3>(44100.0f, randomB));
    }
    Filter3Bank bank;
    Random31 signal(9);
    float worst = 0.0f;
    int loads = 0;
    for (int n = 0; n < kFrames; ++n) {
      float expected[Filter3Bank::kLanes];
      for (int i = 0; i < count; ++i) {
        Filter3& lane = *lanes[static_cast<size_t>(i)];
        Filter3& reference = *own[static_cast<size_t>(i)];
        const bool sounding = ((n + 230 * i) / (300 + 40 * i)) % 3 != 2;
        if (sounding && !bank.loaded(i)) {
          bank.load(i, lane);
          ++loads;
        } else if (!sounding && bank.loaded(i)) {
          bank.store(i);
          expectSameState(lane, reference, "left the bank, ", count, i);
        }
        if (!sounding) continue;
        const float sample = signal.nextUnit() - 0.5f;
        const float cutoff = 0.5f + 0.5f * std::sin(0.0011f * static_cast<float>(n) + static_cast<float>(i));
        const float resonance = std::fmod(0.0003f * static_cast<float>(n) * static_cast<float>(i + 1), 1.0f);
        bank.setInput(i, sample, cutoff, resonance);
        expected[i] = sample;
        reference.process(&expected[i], cutoff, resonance);
      }
      bank.process();
      for (int i = 0; i < count; ++i) {
        if (!bank.loaded(i)) continue;
        ASSERT_TRUE(std::isfinite(bank.output(i)));
        worst = std::max(worst, std::fabs(bank.output(i) - expected[i]));
      }
    }
    bank.storeAll();
    EXPECT_TRUE(bank.empty());
    EXPECT_GT(loads, 2 * count);
    EXPECT_LE(worst, 1e-6f) << count << " lanes";
    for (int i = 0; i < count; ++i)
      expectSameState(*lanes[static_cast<size_t>(i)], *own[static_cast<size_t>(i)], "at the end, ", count, i);
  }
}

TEST(FilterLanes, VoicesStartingStoppingAndStolenSoundTheSame) {
  // Short release, so that voices fall silent while others sound; eight notes on six voices
  // steal two; the lanes are switched off and on again while notes hold.
  float values[kNumParams] = {0, 0.6f, 0.5f, 1, 1, 0.5f, 0.2f, 1, 0, 0.4f, 0.1f, 0, 0.6f, 0.7f, 0, 0.3f,
                              0.2f, 0.5f, 0, 0.6f, 0, 0.5f, 0.8f, 0, 0.3f, 0, 0, 0, 0, 0.3f, 1, 0,
                              0, 0.5f, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  SynthEngine lanes(44100.0f, 3), own(44100.0f, 3);
  own.setFilterLanes(false);
  for (SynthEngine* e : {&lanes, &own}) test::applyValues(*e, values);
  struct Event {
    int frame;
    int note;  // -1: switch the lanes' engine
    bool on;
  };
  const Event events[] = {{0, 48, true},     {0, 55, true},     {1500, 52, true},  {1500, 59, true},
                          {3000, 62, true},  {3000, 65, true},  {4500, 67, true},  {4600, 70, true},
                          {6000, 48, false}, {6000, 59, false}, {7000, 52, false}, {8000, 72, true},
                          {9000, -1, false}, {10500, 74, true}, {11000, -1, true}, {12000, 67, false},
                          {12000, 70, false}, {12500, 76, true}, {14000, 55, false}};
  size_t next = 0;
  float worst = 0.0f;
  int fewest = SynthEngine::kNumVoices, most = 0;
  for (int i = 0; i < 16000; ++i) {
    for (; next < std::size(events) && events[next].frame == i; ++next) {
      const Event& e = events[next];
      if (e.note < 0) {
        lanes.setFilterLanes(e.on);
        continue;
      }
      for (SynthEngine* engine : {&lanes, &own}) {
        if (e.on) {
          engine->setNoteOn(e.note, 0, 0.8f);
        } else {
          engine->setNoteOff(e.note, 0);
        }
      }
    }
    float l1, r1, l2, r2;
    lanes.process(&l1, &r1);
    own.process(&l2, &r2);
    ASSERT_TRUE(std::isfinite(l1) && std::isfinite(r1));
    worst = std::max({worst, std::fabs(l1 - l2), std::fabs(r1 - r2)});
    if (i > 100) {
      fewest = std::min(fewest, lanes.soundingVoices());
      most = std::max(most, lanes.soundingVoices());
    }
  }
  EXPECT_LE(worst, 1e-6f);
  EXPECT_LT(fewest, 4);
  EXPECT_EQ(most, SynthEngine::kNumVoices);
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
