/*
 * Plays the synth engine directly, without the plug-in around it. A test typically takes a new
 * engine with the default values, sets parameters by number, starts notes and then either measures
 * a rendered stretch or steps sample by sample and reads voice and LFO state. The order matters:
 * parameters are set before the note, because some, such as the LFO clock, are taken up at
 * note-on. Sound is judged by pitch, level and peak within tolerances, and only a few checks
 * demand exact equality.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "TestHelpers.h"
#include "ulk/engine/SynthEngine.h"
#include "ulk/plugin/ImplementerConstants.h"

namespace ulk {
namespace {

// Gives each caller its own engine with the same starting values, so no voice, phase or filter
// state passes from one case to the next.
std::unique_ptr<SynthEngine> makeEngine(float rate) {
  auto e = std::make_unique<SynthEngine>(rate);
  test::applyValues(*e, test::kDefaultValues);
  return e;
}

TEST(SynthEngine, StartsWithMagicAndVersion) {
  SynthEngine e(44100);
  // Reads the header at the engine's own address, so the header must stay at the very start of the
  // object.
  const auto* header = reinterpret_cast<const EngineHeader*>(&e);
  EXPECT_EQ(header->magic, kEngineMagic);
  EXPECT_EQ(header->version, kEngineVersion);
}

TEST(SynthEngine, NotePitch) {
  struct Case {
    const char* what;
    float rate;
    int note;
    int param;
    float value;
    float bend;
    double hz;
  };
  const double semitone = std::pow(2.0, 1.0 / 12.0);
  // A param of -1 leaves the defaults alone. Transpose has zones and no smooth course: 0.25 and
  // 0.5 both stay at pitch. Bend is counted in octaves: 63 / 63.5 at range 1 is 0.992 octaves,
  // which takes 440 Hz to about 875 Hz.
  const Case cases[] = {
      {"A4", 44100, 69, -1, 0, 0, 440.0},
      {"A4 at 96 kHz", 96000, 69, -1, 0, 0, 440.0},
      {"A3", 48000, 57, -1, 0, 0, 220.0},
      {"tune +1 semitone", 44100, 69, 2, 1.0f, 0, 440.0 * semitone},
      {"tune -1 semitone", 44100, 69, 2, 0.0f, 0, 440.0 / semitone},
      {"transpose 0.2: octave down", 44100, 69, 33, 0.2f, 0, 220.0},
      {"transpose 0.25: at pitch", 44100, 69, 33, 0.25f, 0, 440.0},
      {"transpose 0.5: at pitch", 44100, 69, 33, 0.5f, 0, 440.0},
      {"transpose 0.6: octave up", 44100, 69, 33, 0.6f, 0, 880.0},
      {"bend up, range 1", 44100, 69, 31, 1.0f, 63 / 63.5f, 440.0 * std::pow(2.0, 63 / 63.5)},
      {"bend down, range 0.5", 44100, 69, 31, 0.5f, -64 / 63.5f, 440.0 * std::pow(2.0, -0.5 * 64 / 63.5)},
      {"bend without range", 44100, 69, 31, 0.0f, 63 / 63.5f, 440.0},
  };
  for (const auto& c : cases) {
    auto e = makeEngine(c.rate);
    if (c.param >= 0) e->params().set(c.param, c.value);
    e->setPitchBend(c.bend);
    e->setNoteOn(c.note, 0, 1.0f);
    auto out = test::render(*e, int(c.rate * 0.6));
    // Skips the first tenth of a second, so the start of the note does not disturb the count.
    const double f = test::zeroCrossingFrequency(out.left, size_t(c.rate * 0.1), out.left.size(), c.rate);
    // The tolerance is 0.1 percent, 0.44 Hz at A4, while a semitone is about 26 Hz away.
    EXPECT_NEAR(f, c.hz, c.hz * 1e-3) << c.what;
    EXPECT_GT(test::rms(out.left, size_t(c.rate * 0.1)), 0.01) << c.what;
  }
}

TEST(SynthEngine, SilenceAfterRelease) {
  struct Case {
    const char* what;
    float release;
    float gateMode;
    int framesAfter;
  };
  const Case cases[] = {{"release 0", 0.0f, 0, 2000}, {"release 0.3", 0.3f, 0, 44100 * 3},
                        {"gate mode", 0.0f, 1, 1000}};
  for (const auto& c : cases) {
    auto e = makeEngine(44100);
    e->params().set(23, c.release);
    e->params().set(18, c.gateMode);
    e->setNoteOn(60, 0, 1.0f);
    e->setNoteOn(64, 0, 1.0f);
    auto on = test::render(*e, 22050);
    EXPECT_GT(test::rms(on.left, 4410), 0.01) << c.what;
    e->setNoteOff(60, 0);
    e->setNoteOff(64, 0);
    test::render(*e, c.framesAfter);
    EXPECT_EQ(e->soundingVoices(), 0) << c.what;
    // What remains is the low cut's anti-denormal offset: a DC of about -1e-4 (-80 dB).
    auto tail = test::render(*e, 4410);
    EXPECT_LT(test::peak(tail.left), 2e-4) << c.what;
    EXPECT_LT(test::peak(tail.right), 2e-4) << c.what;
    for (size_t i = 1; i < tail.left.size(); ++i) {
      // A level of 2e-4 would still let a faint tone through. A constant offset hardly moves from
      // one sample to the next, so a limit on the step tells the two apart.
      ASSERT_LT(std::fabs(tail.left[i] - tail.left[i - 1]), 1e-6) << c.what << ": no tone left";
    }
  }
}

TEST(SynthEngine, GateModeRampTimes) {
  auto e = makeEngine(44100);
  e->params().set(18, 1.0f);
  e->setNoteOn(60, 0, 1.0f);
  int rise = 0;
  float l, r;
  // The limit of 10000 samples ends the loop if the ramp never arrives; the count then fails the
  // check below.
  while (e->voice(0).rampLevel() < 1.0f && rise < 10000) {
    e->process(&l, &r);
    ++rise;
  }
  // 0.0036 s is 158.76 samples, so 157 to 160 pass; the fall of 0.01 s is 441, give or take 2.
  EXPECT_NEAR(rise, 0.0036 * 44100, 2);
  e->setNoteOff(60, 0);
  int fall = 0;
  while (e->voice(0).rampLevel() > 0.0f && fall < 10000) {
    e->process(&l, &r);
    ++fall;
  }
  EXPECT_NEAR(fall, 0.01 * 44100, 2);
}

TEST(SynthEngine, AtMostSixVoicesSound) {
  auto e = makeEngine(44100);
  // Twelve notes are held at once, twice as many as may sound.
  for (int n = 48; n < 60; ++n) e->setNoteOn(n, 0, 0.8f);
  auto out = test::render(*e, 4410);
  EXPECT_EQ(e->soundingVoices(), 6);
  EXPECT_TRUE(test::allFinite(out.left));
}

TEST(SynthEngine, CutoffLowersHighHarmonics) {
  const float rate = 44100;
  auto levels = [&](float cutoff) {
    auto e = makeEngine(rate);
    e->params().set(12, cutoff);
    e->setNoteOn(45, 0, 1.0f);  // 110 Hz
    auto out = test::render(*e, 32768);
    // Compares the fundamental with its 30th harmonic at 3300 Hz. Leaving out 12000 samples keeps
    // 20768, enough to separate harmonics that lie 110 Hz apart.
    return std::pair<double, double>(test::levelAt(out.left, 12000, out.left.size(), 110, rate),
                                     test::levelAt(out.left, 12000, out.left.size(), 110 * 30, rate));
  };
  const auto open = levels(1.0f);
  const auto half = levels(0.6f);
  const auto closed = levels(0.35f);
  EXPECT_GT(open.second, 0.0005);
  EXPECT_LT(half.second, open.second * 0.5);
  EXPECT_LT(closed.second, open.second * 0.01);
  EXPECT_GT(closed.first, open.first * 0.3) << "the fundamental passes";
}

// The output's low cut: a one-pole high-pass whose coefficient 0.999 - 0.4 x (Low Cut)³ moves
// its corner from a few hertz to about 2.8 kHz. A 65 Hz saw keeps its fundamental at Low Cut 0
// and loses most of it at 1; its harmonics near 2 kHz lose far less.
TEST(SynthEngine, LowCutTakesAwayTheLowEnd) {
  const float rate = 44100;
  // Note 36 is about 65.4 Hz, which puts its 30th harmonic at about 1962 Hz.
  const double f0 = 440.0 * std::pow(2.0, (36 - 69) / 12.0);
  auto levels = [&](float lowCut) {
    auto e = makeEngine(rate);
    e->params().set(11, lowCut);
    e->setNoteOn(36, 0, 1.0f);
    auto out = test::render(*e, 32768);
    return std::pair<double, double>(test::levelAt(out.left, 8192, out.left.size(), f0, rate),
                                     test::levelAt(out.left, 8192, out.left.size(), f0 * 30, rate));
  };
  const auto open = levels(0.0f);
  const auto half = levels(0.5f);
  const auto closed = levels(1.0f);
  EXPECT_GT(open.first, 0.01);
  EXPECT_LT(half.first, open.first * 0.5);
  // At 0.5 the coefficient is 0.999 - 0.4 x 0.125 = 0.949, a corner near 360 Hz. That leaves
  // roughly a fifth of the fundamental, hence a lower bound as well as an upper one.
  EXPECT_GT(half.first, open.first * 0.05);
  EXPECT_LT(closed.first, open.first * 0.05);
  EXPECT_GT(closed.second, open.second * 0.4) << "the upper harmonics pass";
}

TEST(SynthEngine, LfoClockRates) {
  struct Case {
    float clock;
    float tempo;
    double hz;
  };
  const Case cases[] = {{3, 120, 2.0}, {1, 120, 10.0}, {2, 120, 4.0}, {5, 120, 0.5}, {6, 90, 0.1875},
                        {7, 120, 15.0}, {9, 120, 3.0}, {12, 120, 0.375}};
  for (const auto& c : cases) {
    auto e = makeEngine(44100);
    e->params().set(28, c.clock);
    e->setTempo(c.tempo);
    float l, r;
    // Lets the phase move away from 0, so the check after the note-on sees a real reset.
    for (int i = 0; i < 100; ++i) e->process(&l, &r);
    e->setNoteOn(60, 0, 1.0f);
    EXPECT_FLOAT_EQ(e->lfo().phase(), 0.0f) << c.clock;
    // A cycle is 256 steps long, so 2 Hz at 44100 samples a second advances about 0.0116 steps per
    // sample.
    EXPECT_NEAR(e->lfo().increment(), 256.0 * c.hz / 44100, 1e-7) << c.clock;
    e->process(&l, &r);
    EXPECT_NEAR(e->lfo().increment(), 256.0 * c.hz / 44100, 1e-7) << "stays until the next note-on";
  }
}

TEST(SynthEngine, FreeLfoRateAndTriggerMode) {
  auto e = makeEngine(44100);
  e->params().set(24, 0.5f);
  float l, r;
  // With no note played, one sample is enough for the engine to take up the new rate.
  e->process(&l, &r);
  // The rate grows with the square of the setting: 30 x 0.5 x 0.5 + 0.1 = 7.6 Hz.
  EXPECT_NEAR(e->lfo().increment(), 256.0 * (30 * 0.25 + 0.1) / 44100, 1e-7);
  for (int i = 0; i < 1000; ++i) e->process(&l, &r);
  e->params().set(26, 1.0f);  // free-running: note-on keeps the phase
  const float before = e->lfo().phase();
  e->setNoteOn(60, 0, 1.0f);
  EXPECT_EQ(e->lfo().phase(), before);
  e->params().set(26, 0.0f);
  e->setNoteOn(62, 0, 1.0f);
  EXPECT_EQ(e->lfo().phase(), 0.0f);
}

TEST(SynthEngine, LfoDelayAndFadeIn) {
  auto e = makeEngine(44100);
  e->params().set(25, 0.5f);
  e->params().set(24, 0.3f);
  e->setNoteOn(60, 0, 1.0f);
  float l, r;
  int silent = 0;
  for (int i = 0; i < 22050; ++i) {
    e->process(&l, &r);
    silent += e->delayedLfoValue() == 0.0f;
  }
  // Not one sample of the first half second may differ from zero.
  EXPECT_EQ(silent, 22050);
  double early = 0, late = 0;
  for (int i = 0; i < 44100 * 2; ++i) {
    e->process(&l, &r);
    // Dividing by the raw LFO cancels its waveform and leaves the fade's gain; a raw value of 0 is
    // kept out of the division.
    const double ratio = e->rawLfoValue() != 0 ? e->delayedLfoValue() / e->rawLfoValue() : 0;
    if (i == 4410) early = ratio;
    if (i == 44100 * 2 - 1) late = ratio;
  }
  EXPECT_GT(early, 0.05);
  // A tenth of a second into a fade of about 1.03 s the gain is near 0.1, so the bounds are 0.05
  // and 0.2.
  EXPECT_LT(early, 0.2);
  EXPECT_NEAR(late, 1.0, 1e-6) << "faded in after about 1.03 s";
}

TEST(SynthEngine, ChorusWidensOnlyWhenOn) {
  struct Case {
    float mode1, mode2;
    bool wide;
  };
  for (const Case c : {Case{0, 0, false}, Case{1, 0, true}, Case{0, 1, true}, Case{1, 1, true}}) {
    auto e = makeEngine(44100);
    e->params().set(34, c.mode1);
    e->params().set(35, c.mode2);
    e->setNoteOn(57, 0, 1.0f);
    auto out = test::render(*e, 22050);
    std::vector<float> side(out.left.size());
    // The difference of the channels is zero wherever both carry the same sample, so its level
    // measures the width.
    for (size_t i = 0; i < side.size(); ++i) side[i] = out.left[i] - out.right[i];
    EXPECT_TRUE(test::allFinite(out.left) && test::allFinite(out.right));
    if (c.wide) {
      EXPECT_GT(test::rms(side, 4410), 0.1 * test::rms(out.left, 4410)) << c.mode1 << c.mode2;
    } else {
      // Exact on purpose: with both modes off, left and right must match sample for sample.
      EXPECT_EQ(test::peak(side), 0.0);
    }
  }
}

TEST(SynthEngine, NoiseFollowsTheSeed) {
  auto noisy = [](uint32_t seed) {
    // Built by hand because makeEngine() takes no seed; the same defaults are applied.
    SynthEngine e(44100, seed);
    test::applyValues(e, test::kDefaultValues);
    e.params().set(3, 0.0f);
    e.params().set(6, 1.0f);
    e.setNoteOn(60, 0, 1.0f);
    return test::render(e, 4410).left;
  };
  const auto a = noisy(1), b = noisy(1), c = noisy(2);
  // Equal seeds must give identical samples, not just similar noise, or renders could not be
  // repeated.
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_GT(test::rms(a, 1000), 0.001);
}

TEST(SynthEngine, EveryParameterAtItsExtremesStaysFinite) {
  for (int p = 1; p < kNumParams; ++p) {
    if (p == 43) continue;
    // The engine's block holds parameter 42 divided by 5, so 1 is its top.
    const float high = p == 27 ? 4.0f : p == 28 ? 12.0f : 1.0f;
    for (float v : {0.0f, high}) {
      auto e = makeEngine(44100);
      // Set before the tested parameter, so the others are tried with 13 at its top, while 13
      // itself still gets both of its values.
      e->params().set(13, 1.0f);
      e->params().set(p, v);
      e->setNoteOn(36, 0, 1.0f);
      e->setNoteOn(96, 0, 1.0f);
      auto out = test::render(*e, 4410);
      ASSERT_TRUE(test::allFinite(out.left) && test::allFinite(out.right)) << "param " << p << " = " << v;
      // A loose bound that catches a level running away while its samples are still finite.
      ASSERT_LT(test::peak(out.left), 8.0) << "param " << p << " = " << v;
    }
  }
}

TEST(SynthEngine, SampleRateChangeRebuildsTheVoices) {
  auto e = makeEngine(44100);
  e->setNoteOn(60, 0, 1.0f);
  test::render(*e, 1000);
  e->setSampleRate(96000);
  // The voice keeps its note and gate; its new envelope is off, so it is quiet.
  EXPECT_TRUE(e->voice(0).gate());
  EXPECT_EQ(e->voice(0).note(), 60);
  // Gate and envelope disagree after the change, so a held note does not start sounding again by
  // itself.
  EXPECT_EQ(e->voice(0).envelope().state(), Adsr::kOff);
  // Lets go of the old note, so that only the new A4 is measured.
  e->setNoteOff(60, 0);
  e->setNoteOn(69, 0, 1.0f);
  auto out = test::render(*e, 96000 / 2);
  // The new rate is used for the measurement too: a voice still tuned for 44100 would read far
  // above 440 Hz.
  EXPECT_NEAR(test::zeroCrossingFrequency(out.left, 9600, out.left.size(), 96000), 440.0, 0.5);
}

}  // namespace
}  // namespace ulk
