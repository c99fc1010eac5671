// One voice: pitch, a band-limited saw, pulse and sub-oscillator and noise, a DC blocker, the
// ladder filter under envelope, key-follow and LFO control, the amplifier envelope and a
// click-free ramp. All voices read the engine's parameter block. Audio thread (construction and
// setSampleRate: main thread).
#pragma once

#include <memory>

#include "ulk/engine/Adsr.h"
#include "ulk/engine/DcBlocker.h"
#include "ulk/engine/DeclickRamp.h"
#include "ulk/engine/Filter3.h"
#include "ulk/engine/Params.h"
#include "ulk/engine/Random31.h"
#include "ulk/engine/RecOsc.h"
#include "ulk/engine/SawOsc.h"

namespace ulk {

class SynthVoice {
 public:
  // Leaves the filter without its drift tables: setSampleRate must come before the first frame
  // (the engine's constructor does that).
  SynthVoice(float sampleRate, const Params* params, Random31& random);

  // Rebuilds oscillators, ramp, filter and envelope; keeps note and gate. Without
  // fillFilterTables the filter's drift tables are left to Filter3::fillDriftTables.
  void setSampleRate(float sampleRate, bool fillFilterTables = true);

  // 440 x 2^((pitch - 69) / 12) Hz, in double precision.
  static double getFrequency(double pitch);

  // Starts a note; velocity 0 to 1.
  void setUpNote(int note, float velocity);

  // Adds one sample to *sum and returns true, or returns false at once for a silent voice.
  // The same as beginFrame, the filter on filterInput() with filterCutoff() and
  // filterResonance(), then endFrame.
  bool process(float* sum, float rawLfo, float delayedLfo, float pitchBend, float cutoff);

  // The frame in two halves around the filter, so that an engine can run several voices'
  // filters together: beginFrame returns false for a silent voice (nothing more to do).
  bool beginFrame(float rawLfo, float delayedLfo, float pitchBend, float cutoff);
  void endFrame(float* sum);
  // beginFrame in two steps, so that an engine can take each step for all its voices in turn
  // and their independent chains overlap: prepareFrame (pitch, envelope, filter cutoff) returns
  // false for a silent voice; renderSources (oscillators, noise, DC blocker) then makes the
  // filter input.
  bool prepareFrame(float delayedLfo, float pitchBend, float cutoff);
  void renderSources(float rawLfo);
  Filter3& filter() { return *filter_; }
  float& filterInput() { return sample_; }
  float filterCutoff() const { return lastFilterCutoff_; }
  float filterResonance() const { return (*params_)[13]; }

  bool isSilent() const { return !gate_ && declickRamp_.level <= 0.0f; }

  int note() const { return note_; }
  void setNote(int note) { note_ = note; }
  bool gate() const { return gate_; }
  void setGate(bool gate) { gate_ = gate; }
  float velocity() const { return velocity_; }
  float rampLevel() const { return declickRamp_.level; }
  float frequency() const { return frequency_; }
  float pulseWidth() const { return pulseWidth_; }
  float envelopeValue() const { return envelopeValue_; }
  const Adsr& envelope() const { return *envelope_; }
  // The filter cutoff handed to the filter in the last frame (0 to 1).
  float lastFilterCutoff() const { return lastFilterCutoff_; }

 private:
  float sampleRate_;
  const Params* params_;
  Random31* random_;
  std::unique_ptr<SawOsc> saw_;
  std::unique_ptr<RecOsc> pulse_;
  float noiseState_ = 0.0f;
  std::unique_ptr<RecOsc> sub_;
  std::unique_ptr<Filter3> filter_;
  float pitch_ = 0.0f;
  float modulatedPitch_ = 0.0f;
  float pulseWidth_ = 0.0f;
  float frequency_ = 0.0f;
  // The pitch frequency_ was last worked out for: the power is taken only when it changes.
  float frequencyPitch_ = -1.0f;
  float velocity_ = 0.0f;
  float sample_ = 0.0f;
  DeclickRamp declickRamp_;
  DcBlocker dcBlocker_;
  float envelopeValue_ = 0.0f;
  int note_ = 64;
  bool gate_ = false;
  bool gateMode_ = false;  // of the frame in progress
  std::unique_ptr<Adsr> envelope_;
  float lastFilterCutoff_ = 0.0f;
};

}  // namespace ulk
