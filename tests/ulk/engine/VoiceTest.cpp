// One voice on its own: the pulse width it hands the pulse oscillator, and the filter cutoff it
// works out from the cutoff, the filter envelope and its bias, key follow and the filter LFO.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "TestHelpers.h"
#include "ulk/engine/Random31.h"
#include "ulk/engine/SynthVoice.h"

namespace ulk {
namespace {

constexpr float kRate = 44100.0f;

// A voice on the default values with Square on and the filter's modulations off, the LFO inputs
// given per frame.
struct Voice {
  Params params;
  Random31 random{1};
  SynthVoice voice{kRate, &params, random};

  Voice() {
    for (int i = 0; i < kNumParams; ++i) params.set(i, i == 42 ? 0.0f : test::kDefaultValues[i]);
    params.set(7, 1.0f);   // Square
    params.set(15, 0.0f);  // Filter Contour
    params.set(29, 0.0f);  // Env Velocity
    voice.setSampleRate(kRate);
  }
  // One frame; the cutoff handed to the filter.
  float frame(float cutoff, float rawLfo = 0.0f, float delayedLfo = 0.0f) {
    float sum = 0.0f;
    EXPECT_TRUE(voice.process(&sum, rawLfo, delayedLfo, 0.0f, cutoff));
    EXPECT_TRUE(std::isfinite(sum));
    return voice.lastFilterCutoff();
  }
};

TEST(SynthVoice, PulseWidthChoice) {
  struct Case {
    const char* what;
    float manual, envelopeMode, depth, rawLfo, width;
  };
  const Case cases[] = {
      {"manual width", 1, 0, 0.6f, 0.9f, 0.8f},
      {"manual width over envelope mode", 1, 1, 0.6f, 0.9f, 0.8f},
      {"manual width at depth 0", 1, 0, 0.0f, 0.9f, 0.5f},
      {"LFO, lfo 0.5", 0, 0, 0.6f, 0.5f, 0.65f},
      {"LFO, lfo -1", 0, 0, 0.6f, -1.0f, 0.2f},
      {"LFO, depth 0: fixed", 0, 0, 0.0f, 0.9f, 0.48f},
  };
  for (const auto& c : cases) {
    Voice v;
    v.params.set(36, c.manual);
    v.params.set(8, c.envelopeMode);
    v.params.set(9, c.depth);
    v.voice.setUpNote(60, 1.0f);
    for (int i = 0; i < 100; ++i) v.frame(0.5f, c.rawLfo);
    EXPECT_FLOAT_EQ(v.voice.pulseWidth(), c.width) << c.what;
  }
}

// Envelope mode: the width follows the envelope, limited to 1, times the depth: from near 0 at
// the note's start up to the depth at the attack's peak, then down to sustain x depth.
TEST(SynthVoice, PulseWidthFollowsTheEnvelope) {
  Voice v;
  v.params.set(36, 0.0f);
  v.params.set(8, 1.0f);
  v.params.set(9, 0.6f);
  v.params.set(20, 0.1f);  // attack
  v.params.set(21, 0.1f);  // decay
  v.params.set(22, 0.5f);  // sustain
  v.voice.setUpNote(60, 1.0f);
  v.frame(0.5f);
  EXPECT_LT(v.voice.pulseWidth(), 0.05f);
  float widest = 0.0f;
  for (int i = 0; i < int(kRate); ++i) {
    v.frame(0.5f);
    widest = std::max(widest, v.voice.pulseWidth());
    ASSERT_LE(v.voice.envelopeValue(), 1.0f);
  }
  EXPECT_NEAR(widest, 0.6f, 0.01f);
  EXPECT_NEAR(v.voice.pulseWidth(), 0.5f * 0.6f, 0.01f);
}

// Filter envelope: amount = Env Velocity x velocity + Filter Contour, added to the cutoff (taken
// away with Filter Bias on) before the fourth power. With attack 0 the whole amount applies from
// the first frame; with a slow attack the first frame has next to nothing of it.
TEST(SynthVoice, FilterEnvelopeAndBias) {
  struct Case {
    const char* what;
    float contour, envVelocity, velocity, bias, attack, cutoff;
  };
  const Case cases[] = {
      {"no amount", 0, 0, 1, 0, 0, std::pow(0.5f, 4.0f)},
      {"contour", 0.3f, 0, 1, 0, 0, std::pow(0.8f, 4.0f)},
      {"contour, bias", 0.3f, 0, 1, 1, 0, std::pow(0.2f, 4.0f)},
      {"bias below zero", 0.7f, 0, 1, 1, 0, 0.0f},
      {"velocity", 0.1f, 0.4f, 0.5f, 0, 0, std::pow(0.8f, 4.0f)},
      {"slow attack", 0.3f, 0, 1, 0, 1, std::pow(0.5f, 4.0f)},
  };
  for (const auto& c : cases) {
    Voice v;
    v.params.set(15, c.contour);
    v.params.set(29, c.envVelocity);
    v.params.set(14, c.bias);
    v.params.set(20, c.attack);
    v.voice.setUpNote(60, c.velocity);
    EXPECT_NEAR(v.frame(0.5f), c.cutoff, 1e-3f) << c.what;
  }
}

// Key follow 1 tracks the note: neutral at note 45, one octave up at note 57 doubles the cutoff
// frequency; key follow 0 leaves the cutoff alone at any note. The tracked part is scaled by
// the amount twice: 0.5 gives 0.5 x cutoff + 0.25 x tracked cutoff.
TEST(SynthVoice, KeyFollow) {
  const float base = std::pow(0.6f, 4.0f);
  struct Case {
    float follow;
    int note;
    float cutoff;
  };
  const Case cases[] = {
      {0.0f, 45, base}, {0.0f, 81, base},       {1.0f, 45, base},
      {1.0f, 57, 2 * base}, {1.0f, 33, base / 2}, {0.5f, 45, 0.75f * base},
      {0.5f, 57, base},
  };
  for (const auto& c : cases) {
    Voice v;
    v.params.set(17, c.follow);
    v.voice.setUpNote(c.note, 1.0f);
    EXPECT_NEAR(v.frame(0.6f) / c.cutoff, 1.0f, 1e-3f) << "follow " << c.follow << ", note " << c.note;
  }
}

// The filter LFO takes delayed LFO x (Filter LFO)³ x 0.5 off the cutoff, within 0 to 1.
TEST(SynthVoice, FilterLfo) {
  const float base = std::pow(0.8f, 4.0f);
  struct Case {
    float depth, lfo, cutoff;
  };
  const Case cases[] = {
      {0.0f, 1.0f, base},         {1.0f, 0.5f, base - 0.25f},   {1.0f, -1.0f, base + 0.5f},
      {0.5f, 1.0f, base - 0.0625f}, {1.0f, 1.0f, 0.0f},         {1.0f, -2.0f, 1.0f},
  };
  for (const auto& c : cases) {
    Voice v;
    v.params.set(16, c.depth);
    v.voice.setUpNote(60, 1.0f);
    EXPECT_NEAR(v.frame(0.8f, 0.0f, c.lfo), c.cutoff, 1e-5f) << "depth " << c.depth << ", lfo " << c.lfo;
  }
}

}  // namespace
}  // namespace ulk
