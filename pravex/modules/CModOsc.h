// The oscillator of one voice: one of seven band-limited table waves with up to eight detuned
// unison copies spread across the stereo field, or white noise (Waveform 7), shaped by the
// voice's amplitude envelope ("ADSR"), "Volume" and a linear pan law ("Pan" 0 left .. 1 right).
//
// "Pitch" is 13.75 * 2^(10 Pitch) Hz, quantised down to the table lookup's 1/2048-octave grid.
// "Voices" 0 switches the module off. Each gate ("GateSync" non-zero) restarts the unison phases
// at "Phase" when "Retrigger" > 0.5, else jumps each by a random fraction of a cycle. "Invert" >
// 0.5 negates the table output. Unison copy k plays ratio[k] times the pitch (set by "Detune",
// one semitone between the two copies of a pair at full detune) at the stereo gains set by
// "Stereo"; each copy's gain is 1/n + 0.25.
//
// Processing states: 0 idle, 2 silent (one block of zeros, then idle), 3 sounding with static
// controls, 10 Pitch or Phase dynamic, 11 Detune, Pan or Stereo dynamic, 12 noise. Volume and
// ADSR are read per frame in every sounding state.
//
// Set-up (construction, PrepareModule) at graph build; the rest on the render thread.
#pragma once

#include <cstdint>
#include <memory>

#include "pravex/fx/dsp/CRandom.h"
#include "pravex/modules/COscTableSet.h"
#include "pravex/modules/CPolyModuleT.h"
#include "pravex/shell/CModule.h"

class CModOsc : public CModule {
public:
    enum Pin {
        kPitch, kWaveform, kVoices, kDetune, kStereo, kPan, kPhase, kVolume, kInvert, kRetrigger,
        kADSR, kGateSync, kOutputL, kOutputR
    };
    enum State { kStateModulated = 10, kStateDetune = 11, kStateNoise = 12 };
    static constexpr int kNoiseWave = 7;

    CModOsc() = default;
    ~CModOsc() override = default;

    void SetOwner(CPolyModuleT<CModOsc>* owner) { m_owner = owner; }

    void OnPinChanged(CPin* pin) override;
    void Resume() override;
    void PrepareModule() override;
    void Activate() override { PolyActivate(m_owner, this); }
    void Deactivate() override { PolyDeactivate(m_owner, this); }
    bool GetPinProperties(int index, PinProperties* out) override;

    // Brings the table set up to date with one changed input.
    void ApplyPinChange(int pinIndex);

    void ProcessEvents(int start, int frames) { ProcessEventsOf(*this, start, frames); }
    void RenderState(int start, int frames);
    void ProcessHold(int start, int frames);
    void ProcessRun(int start, int frames);
    void ProcessRunDetune(int start, int frames);
    void ProcessRunModulated(int start, int frames);
    void ProcessNoise(int start, int frames);

    COscTableSet& TableSet() { return *m_set; }
    const COscTableSet& TableSet() const { return *m_set; }

    // Unison detune: the spread s = detune^3 * (2^(1/12) - 1) * n / 2 and the ratios of n
    // copies (n outside 1..8 leaves ratio as it is).
    static void UnisonRatios(float detune, int n, float* ratio);

private:
    int VoiceCount() const;
    void FullRefresh();
    void ApplyWaveform();
    void ApplyGain();
    void StereoGains();
    void ShiftPhases(float newPhase);
    void Retrigger();
    void ApplyStereoDetune(int frame);
    void ApplyEnvelope(int start, int frames);
    bool IsDynamic(int pin) const { return GetPin(pin)->GetState() == StateDynamic; }
    float Value(int pin) const { return GetPin(pin)->getValue(); }

    bool m_prepared = false;
    CPolyModuleT<CModOsc>* m_owner = nullptr;
    float* m_pitch = nullptr;
    float* m_phase = nullptr;
    float* m_stereo = nullptr;
    float* m_volume = nullptr;
    float* m_detune = nullptr;
    float* m_pan = nullptr;
    float* m_invert = nullptr;
    float* m_retrigger = nullptr;
    int32_t m_voices = 1;
    int32_t m_waveform = 0;
    float* m_adsr = nullptr;
    float* m_gateSync = nullptr;
    float* m_outputL = nullptr;
    float* m_outputR = nullptr;
    std::unique_ptr<COscTableSet> m_set;
    std::unique_ptr<CRandom> m_noise;
    int32_t m_silenceCountdown = 0;
};
