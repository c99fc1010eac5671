/*
 * Makes one voice's sound a sample at a time and adds it to a running sum. prepareFrame works out
 * pitch, envelope and cutoff, renderSources mixes the sources into sample_, the filter rewrites
 * sample_ in place and endFrame applies the gain. The steps hand results on through members such
 * as frequency_, envelopeValue_ and gateMode_, so within a frame they must run in that order.
 * setUpNote only sets the state that the next prepareFrame reads.
 */
#include "ulk/engine/SynthVoice.h"

#include <cmath>

namespace ulk {

namespace {
constexpr float kDcCoefficient = 0.9982f;
constexpr float kSemitonesPerNaturalLog = 17.312339782714844f;  // 12 / ln 2
}  // namespace

SynthVoice::SynthVoice(float sampleRate, const Params* params, Random31& random)
    : sampleRate_(sampleRate), params_(params), random_(&random) {
  // The engine sets the rate again right after making its voices, which replaces this filter
  // before it runs: its draws are taken, its tables not made.
  setSampleRate(sampleRate, false);
  note_ = 64;
  gate_ = false;
}

// The cached frequency_ may stay, because it is in Hz and does not depend on the rate. Each new
// filter is given the generator shared with the engine, so the order in which voices are rebuilt
// matters to their draws.
void SynthVoice::setSampleRate(float sampleRate, bool fillFilterTables) {
  sampleRate_ = sampleRate;
  saw_ = std::make_unique<SawOsc>(sampleRate);
  pulse_ = std::make_unique<RecOsc>(sampleRate);
  sub_ = std::make_unique<RecOsc>(sampleRate);
  noiseState_ = 0.0f;
  declickRamp_ = DeclickRamp(sampleRate);
  filter_ = fillFilterTables ? std::make_unique<Filter3>(sampleRate, *random_)
                             : std::make_unique<Filter3>(sampleRate, *random_, Filter3::Unfilled{});
  envelope_ = std::make_unique<Adsr>(sampleRate);
}

double SynthVoice::getFrequency(double pitch) { return 440.0 * std::exp2((pitch - 69.0) / 12.0); }

void SynthVoice::setUpNote(int note, float velocity) {
  gate_ = true;
  note_ = note;
  velocity_ = velocity;
  if (declickRamp_.level > 0.0f) {
    // Still sounding: continue the attack from the present level, oscillators running on.
    envelope_->setPosition(envelope_->attackPositionForLevel(envelope_->level()));
    envelope_->setState(Adsr::kAttack);
  } else {
    saw_->setPhase(-0.5f);
    pulse_->setPhase(0.0f);
    sub_->setPhase(0.0f);
    envelope_->setPosition(0.0f);
    envelope_->setLevel(0.0f);
    envelope_->setState(Adsr::kAttack);
  }
}

bool SynthVoice::process(float* sum, float rawLfo, float delayedLfo, float pitchBend, float cutoff) {
  if (!beginFrame(rawLfo, delayedLfo, pitchBend, cutoff)) return false;
  filter_->process(&sample_, lastFilterCutoff_, (*params_)[13]);
  endFrame(sum);
  return true;
}

bool SynthVoice::prepareFrame(float delayedLfo, float pitchBend, float cutoff) {
  if (isSilent()) return false;
  const Params& p = *params_;

  pitch_ = static_cast<float>(note_) + 2.0f * (p[2] - 0.5f) + pitchBend * p[31] * 12.0f;
  const float transpose = p[33];
  // The middle setting, 0.5, meets neither test and leaves the pitch alone.
  if (transpose < 0.25f) {
    pitch_ -= 12.0f;
  } else if (transpose > 0.5f) {
    pitch_ += 12.0f;
  }

  const bool gateMode = p[18] >= 1.0f;
  gateMode_ = gateMode;
  const float release = gateMode ? 0.5f : p[23];
  envelopeValue_ = envelope_->tick(gate_, p[20], p[21], p[22], release);

  const float lfoDepth = p[10];
  // Cubing the depth gives fine control at small settings: 0.5 yields 0.125 x 12, or 1.5 semitones
  // for an LFO value of 1.
  modulatedPitch_ = delayedLfo * 12.0f * lfoDepth * lfoDepth * lfoDepth + pitch_;
  if (modulatedPitch_ < 0.0f) modulatedPitch_ = 0.0f;
  if (modulatedPitch_ != frequencyPitch_) {
    frequency_ = static_cast<float>(getFrequency(modulatedPitch_));
    frequencyPitch_ = modulatedPitch_;
  }

  // Filter cutoff: envelope, key follow and LFO.
  const float amount = p[29] * velocity_ + p[15];
  float e = envelope_->level();
  // With a zero attack time the filter gets the full envelope during the attack state, whatever
  // the level is.
  if (envelope_->state() == Adsr::kAttack && p[20] == 0.0f) e = 1.0f;
  float c = p[14] != 0.0f ? cutoff - e * amount : cutoff + e * amount;
  // Negative sums are cut off first, since the fourth power would turn them positive; 0.5 becomes
  // 0.0625.
  c = c >= 0.0f ? c * c * c * c : 0.0f;

  const float keyFollow = p[17];
  if (keyFollow > 0.0f) {
    // s is the cutoff in semitones from 440 Hz; the small constant keeps the logarithm finite at
    // zero. Adding note + 24 makes note 45 neutral, as 45 + 24 = 69, while note 57 doubles the
    // cutoff. keyFollow then blends the plain and the tracked value.
    const float s = std::log(c * sampleRate_ * 0.5f / 440.0f + 1e-10f) * kSemitonesPerNaturalLog;
    const float k = static_cast<float>(getFrequency(s + static_cast<float>(note_) + 24.0f)) *
                    keyFollow / (0.5f * sampleRate_);
    c = c * (1.0f - keyFollow) + k * keyFollow;
  }

  const float filterLfo = p[16];
  c = delayedLfo * filterLfo * filterLfo * filterLfo * -0.5f + c;
  // The negated test also turns NaN into 0.
  if (!(c >= 0.0f)) c = 0.0f;
  if (c > 1.0f) c = 1.0f;
  lastFilterCutoff_ = c;
  return true;
}

void SynthVoice::renderSources(float rawLfo) {
  const Params& p = *params_;
  sample_ = 0.0f;

  if (p[3] != 0.0f) sample_ += saw_->getNextSample(frequency_);

  if (p[7] != 0.0f) {
    const float depth = p[9];
    if (p[36] != 0.0f) {
      pulseWidth_ = depth * 0.5f + 0.5f;
    } else if (p[8] == 0.0f) {
      pulseWidth_ = depth > 0.0f ? rawLfo * 0.5f * depth + 0.5f : 0.48f;
    } else {
      // The clamp changes the member itself, so outside gate mode it limits the gain in endFrame
      // too.
      if (envelopeValue_ > 1.0f) envelopeValue_ = 1.0f;
      pulseWidth_ = envelopeValue_ * depth;
    }
    sample_ += pulse_->getNextSample(frequency_, pulseWidth_);
  }

  if (p[4] > 0.0f) sample_ += sub_->getNextSample(frequency_ * 0.5f, 0.5f) * p[5] * 0.9f;

  const float noise = p[6];
  if (noise > 0.0f) {
    // A one-pole low-pass: one third new noise, two thirds previous output.
    noiseState_ = (random_->nextUnit() + 2.0f * noiseState_) / 3.0f;
    sample_ += noiseState_ * noise;
  }

  sample_ = dcBlocker_.step(sample_, kDcCoefficient);
}

bool SynthVoice::beginFrame(float rawLfo, float delayedLfo, float pitchBend, float cutoff) {
  if (!prepareFrame(delayedLfo, pitchBend, cutoff)) return false;
  renderSources(rawLfo);
  return true;
}

void SynthVoice::endFrame(float* sum) {
  if (gateMode_) {
    if (gate_) {
      declickRamp_.rise();
    } else {
      declickRamp_.fall();
    }
    sample_ *= declickRamp_.level;
  } else {
    sample_ *= envelopeValue_;
    // Near the envelope's floor the ramp falls; only when it reaches zero with the gate closed
    // does isSilent let the voice be skipped.
    if (envelope_->level() > 5000.0f * envelope_->floorValue() && envelope_->state() != Adsr::kOff) {
      declickRamp_.rise();
    } else {
      declickRamp_.fall();
    }
    sample_ *= declickRamp_.level;
  }

  *sum += sample_;
}

}  // namespace ulk
