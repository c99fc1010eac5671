// The sound engine of UlkPoly: the parameter block, six voices with their voice manager, the
// global LFO with its delay, the cutoff smoothing, the output filtering (decimator, low cut) and
// the chorus. One stereo frame per call of process().
//
// Threads: process, setNoteOn, setNoteOff, reset, setTempo and setPitchBend run on the audio
// thread; the parameter block is written from any thread; the constructor and setSampleRate run
// on the main thread while nothing renders.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "ulk/engine/ChorusEngine.h"
#include "ulk/engine/DcBlocker.h"
#include "ulk/engine/Decimator9.h"
#include "ulk/engine/Filter3Bank.h"
#include "ulk/engine/Lfo.h"
#include "ulk/engine/Params.h"
#include "ulk/engine/Random31.h"
#include "ulk/engine/SynthVoice.h"
#include "ulk/engine/VoiceManager.h"

namespace ulk {

// The first two words of every engine object; the view checks them before trusting an engine
// address it was handed.
struct EngineHeader {
  uint32_t magic;
  uint32_t version;
};

class SynthEngine {
 public:
  static constexpr int kNumVoices = 6;
  static_assert(kNumVoices <= Filter3Bank::kLanes, "a filter lane for every voice");

  explicit SynthEngine(float sampleRate, uint32_t seed = Random31::defaultSeed());
  SynthEngine(const SynthEngine&) = delete;
  SynthEngine& operator=(const SynthEngine&) = delete;

  // Rebuilds the LFO, the chorus, every voice's DSP and the voice manager.
  void setSampleRate(float sampleRate);

  // Note number 0..127, velocity 0 to 1; the integer argument is not read.
  void setNoteOn(int note, int unused, float velocity);
  void setNoteOff(int note, int unused);
  // A note-off for every time the key was struck and not yet released (note-offs that found no
  // room in the queue are kept as one per key).
  void releaseEveryHold(int note);
  // Releases every voice.
  void reset();

  // Computes one frame and writes it to both pointers.
  void process(float* left, float* right);

  Params& params() { return params_; }
  const Params& params() const { return params_; }

  // Host tempo in BPM, set before every render.
  void setTempo(float bpm) { tempo_ = bpm; }
  float tempo() const { return tempo_; }
  // -64 / 63.5 to 63 / 63.5.
  void setPitchBend(float bend) { pitchBend_ = bend; }
  float pitchBend() const { return pitchBend_; }

  const EngineHeader& header() const { return header_; }
  float sampleRate() const { return sampleRate_; }
  float cutoffSmoothed() const { return cutoffSmoothed_; }
  float rawLfoValue() const { return rawLfo_; }
  float delayedLfoValue() const { return delayedLfo_; }
  const Lfo& lfo() const { return *lfo_; }
  const SynthVoice& voice(int i) const { return *voices_[i]; }
  const VoiceManager& voiceManager() const { return *voiceManager_; }
  // Voices that are not silent.
  int soundingVoices() const;

  // The voices' filters run together in SIMD lanes (on by default); off, each voice runs its
  // own, as the reference the lanes are measured against. Audio thread, between frames.
  void setFilterLanes(bool on);

 private:
  // Kept first: the view reads these two words through the engine's address.
  EngineHeader header_{0, 0};
  Params params_;
  float tempo_ = 120.0f;
  float pitchBend_ = 0.0f;
  float cutoffSmoothed_ = 0.0f;
  float rawLfo_ = 0.0f;
  float delayedLfo_ = 0.0f;
  float sampleRate_;
  float lfoFade_ = 0.0f;
  int lfoDelayCounter_ = 0;
  Random31 random_;
  std::array<std::unique_ptr<SynthVoice>, kNumVoices> voiceStore_;
  std::array<SynthVoice*, kNumVoices> voices_{};
  DcBlocker lowCut_;
  std::unique_ptr<Lfo> lfo_;
  std::unique_ptr<ChorusEngine> chorus_;
  float voiceSum_ = 0.0f;
  bool filterLanes_ = true;
  // With the lanes on, the filter state of each sounding voice; voice i has lane i.
  Filter3Bank filterBank_;
  Decimator9 decimator_;
  std::unique_ptr<VoiceManager> voiceManager_;
};

}  // namespace ulk
