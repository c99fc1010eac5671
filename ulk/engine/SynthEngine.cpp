/*
 * Renders the instrument one frame at a time. Note calls go to the voice manager, and a note-on
 * also restarts the LFO's delay and fade. process() then ticks the LFO, smooths the cutoff, sums
 * the voices into voiceSum_ and passes the sum through decimator, volume, low cut and chorus. With
 * filterLanes_ on, the filters run together in filterBank_, lane i serving voice i; otherwise each
 * voice processes itself. The LFO and the voices are all given the same random_.
 */
#include "ulk/engine/SynthEngine.h"

#include <cstddef>

#include "ulk/plugin/ImplementerConstants.h"

namespace ulk {

static_assert(offsetof(EngineHeader, magic) == 0, "the magic word opens the engine");

namespace {

// LFO rate factors of the tempo-synced clock settings 1..12 (beats per second multiplied).
constexpr float kClockFactors[13] = {0.0f,         5.0f,         2.0f,        1.0f,         0.5f,
                                     0.25f,        0.125f,       5.0f * 1.5f, 2.0f * 1.5f,  1.0f * 1.5f,
                                     0.5f * 1.5f, 0.25f * 1.5f, 0.125f * 1.5f};

int voicesForIndex(int n) {
  switch (n) {
    case 1: return 5;
    case 2: return 4;
    case 3: return 3;
    case 4: return 2;
    case 5: return 1;
    default: return 6;
  }
}

// The integer part of a parameter that holds a small count (LFO shape, clock setting).
int wholePart(float v) {
  // The negated test also sends NaN to 0, and the cap below keeps the cast within int range.
  if (!(v >= 0.0f)) return 0;
  if (v > 1000.0f) return 1000;
  return static_cast<int>(v);
}

}  // namespace

SynthEngine::SynthEngine(float sampleRate, uint32_t seed) : sampleRate_(sampleRate), random_(seed) {
  header_.magic = kEngineMagic;
  header_.version = kEngineVersion;
  for (int i = 0; i < kNumVoices; ++i) {
    voiceStore_[i] = std::make_unique<SynthVoice>(sampleRate, &params_, random_);
    voices_[i] = voiceStore_[i].get();
  }
  // The voices must exist by now: this call reaches into them, and it also creates the LFO, chorus
  // and voice manager.
  setSampleRate(sampleRate);
}

void SynthEngine::setSampleRate(float sampleRate) {
  // The voices get new filters.
  filterBank_.clear();
  lfo_ = std::make_unique<Lfo>(sampleRate, random_);
  chorus_ = std::make_unique<ChorusEngine>(sampleRate, &params_);
  sampleRate_ = sampleRate;
  std::array<Filter3*, kNumVoices> filters;
  for (int i = 0; i < kNumVoices; ++i) {
    voiceStore_[i]->setSampleRate(sampleRate, false);
    // The address is taken after setSampleRate() because that call replaces the filter.
    filters[i] = &voiceStore_[i]->filter();
  }
  Filter3::fillDriftTables(filters.data(), kNumVoices);
  voiceManager_ = std::make_unique<VoiceManager>(kNumVoices, voices_.data());
}

void SynthEngine::setNoteOn(int note, int, float velocity) {
  // The 0.2 keeps rounding from dropping a step: 0.4 gives 2.2, so index 2 and four voices.
  const int n = static_cast<int>(5.0f * params_[42] + 0.2f);
  const int count = voicesForIndex(n);
  // A changed voice count takes effect here, at a note-on, and resets the manager before the new
  // note goes in.
  if (count != voiceManager_->activeVoices()) {
    voiceManager_->setActiveVoices(count);
    voiceManager_->reset();
  }
  voiceManager_->setNoteOn(note, velocity);

  if (params_[26] == 0.0f) lfo_->setPhase(0.0f);

  const int clock = wholePart(params_[28]);
  if (clock >= 1 && clock <= 12) {
    // At tempo 120, setting 1 gives 120 / 60 x 5 = 10 Hz. process() leaves this rate alone while
    // the clock setting is not 0.
    lfo_->setRate(tempo_ / 60.0f * kClockFactors[clock]);
    lfo_->setPhase(0.0f);
  }
  lfoFade_ = 0.0f;
  lfoDelayCounter_ = 0;
}

void SynthEngine::setNoteOff(int note, int) { voiceManager_->setNoteOff(note); }
void SynthEngine::releaseEveryHold(int note) { voiceManager_->releaseEveryHold(note); }

void SynthEngine::setFilterLanes(bool on) {
  // Sounding voices have their current filter state in the lanes, so it must be written back
  // before the voices filter for themselves.
  if (!on) filterBank_.storeAll();
  filterLanes_ = on;
}

void SynthEngine::reset() { voiceManager_->reset(); }

int SynthEngine::soundingVoices() const {
  int n = 0;
  for (const auto* voice : voices_) n += voice->isSilent() ? 0 : 1;
  return n;
}

void SynthEngine::process(float* left, float* right) {
  if (wholePart(params_[28]) == 0) {
    const float rate = params_[24];
    lfo_->setRate(30.0f * rate * rate + 0.1f);
  }
  rawLfo_ = delayedLfo_ = lfo_->tick(wholePart(params_[27]));

  const float delay = params_[25];
  if (delay > 0.0f) {
    // The delay is in seconds: 0.5 at 44100 Hz holds the delayed LFO at 0 for 22050 frames, after
    // which it fades in from lfoFade_ 0. The raw LFO is not delayed.
    if (delay * sampleRate_ > static_cast<float>(lfoDelayCounter_)) {
      if (lfoDelayCounter_ < 0x7FFFFFFF) ++lfoDelayCounter_;
      delayedLfo_ = 0.0f;
    } else if (lfoFade_ < 1.0f) {
      delayedLfo_ *= lfoFade_;
      lfoFade_ += 5e-10f * sampleRate_;
    }
  }

  const float target = pitchBend_ * params_[32] + params_[12];
  // One part in 1200 of the target enters per frame. The small constant stops a decay towards 0 at
  // about 1.2e-6, clear of denormals.
  cutoffSmoothed_ = (1199.0f * cutoffSmoothed_ + target) * 0.00083333335f + 1e-9f;

  voiceSum_ = 0.0f;
  if (filterLanes_) {
    // A voice's filter state moves into its lane when the voice starts sounding and back when
    // it falls silent; in between, frames run on the lanes alone.
    int sounding[kNumVoices];
    int n = 0;
    for (int i = 0; i < kNumVoices; ++i) {
      SynthVoice& v = *voices_[i];
      if (v.prepareFrame(delayedLfo_, pitchBend_, cutoffSmoothed_)) {
        if (!filterBank_.loaded(i)) filterBank_.load(i, v.filter());
        filterBank_.setControls(i, v.filterCutoff(), v.filterResonance());
        sounding[n++] = i;
      } else if (filterBank_.loaded(i)) {
        filterBank_.store(i);
      }
    }
    filterBank_.prepare();
    for (int k = 0; k < n; ++k) {
      SynthVoice& v = *voices_[sounding[k]];
      v.renderSources(rawLfo_);
      filterBank_.setSample(sounding[k], v.filterInput());
    }
    filterBank_.run();
    for (int k = 0; k < n; ++k) {
      SynthVoice& v = *voices_[sounding[k]];
      // The filtered sample replaces the filter input in place, so this must come before
      // endFrame().
      v.filterInput() = filterBank_.output(sounding[k]);
      v.endFrame(&voiceSum_);
    }
  } else {
    for (auto* voice : voices_) voice->process(&voiceSum_, rawLfo_, delayedLfo_, pitchBend_, cutoffSmoothed_);
  }

  float x = decimator_.Calc(voiceSum_, 0.0f);
  const float volume = params_[1];
  // Volume acts squared: a setting of 0.5 gives a gain of 0.25.
  x = x * volume * volume * params_[19];

  const float lowCut = params_[11];
  // The cube keeps the coefficient near 0.999 for low settings: 0.5 gives 0.949, 1 gives 0.599.
  const float y = lowCut_.step(x, 0.999f - 0.4f * lowCut * lowCut * lowCut);

  *left = y;
  *right = y;
  chorus_->process(right, left);
}

}  // namespace ulk
