// Tempo-sync rate: a rate or time knob value (0..1) becomes a length in seconds, either a free
// exponential length (2880 / tempo x 4608^-v) or, synced, a note value of the host tempo. By its
// mode the result leaves as seconds (0), hertz (1) or pitch (2; 0.1 per octave, 0.5 = 440 Hz),
// as an audio signal that is constant between input changes.
//
// A tempo that is not finite or not positive counts as 120 beats per minute, others are clamped
// to 1..999; a synced length of 0 (a note index outside the table) gives 0 in every mode.
//
// SetMode runs while the engine builds its graph; events and renders on the render thread.
#pragma once

#include <cstdint>

#include "pravex/modules/CPolyModuleT.h"
#include "pravex/shell/CModule.h"

class CModTempoSync : public CModule {
public:
    enum Pin { kTempo, kValue, kSync, kFree, kOutput };
    enum Mode { kSeconds = 0, kHertz = 1, kPitch = 2 };
    static constexpr int kNoteCount = 36;
    static constexpr float kDefaultTempo = 120.f;

    CModTempoSync() = default;

    void SetOwner(CPolyModuleT<CModTempoSync>* owner) { m_owner = owner; }
    void SetMode(int mode) { m_mode = mode; }

    void OnPinChanged(CPin* pin) override;
    void Resume() override {}
    void PrepareModule() override;
    void Activate() override { PolyActivate(m_owner, this); }
    void Deactivate() override { PolyDeactivate(m_owner, this); }
    bool GetPinProperties(int index, PinProperties* out) override;

    void ProcessEvents(int start, int frames) { ProcessEventsOf(*this, start, frames); }
    void RenderState(int start, int frames);
    void ProcessRun(int start, int frames);
    void ProcessHold(int start, int frames);

    // The conversion with the current mode, sync, free and tempo.
    float ConvertValue(float v) const;
    // Note value k (0 = "8/1D" .. 35 = "1/256T") in seconds; 0 outside the table.
    float GetSyncedLength(int k) const;
    float GetFreeLength(float v) const;
    // Length of note value k in beats (a quarter note is one beat); 0 outside the table.
    static float NoteBeats(int k);

    float GetOutputValue() const { return m_outputValue; }
    float GetTempo() const { return m_tempo; }

private:
    void UpdateTempo();
    void Fill(int start, int frames, float value);

    int32_t m_mode = kHertz;
    int32_t m_free = 0;
    int32_t m_sync = 0;
    int32_t m_holdFrames = 0;
    float m_outputValue = 0.f;
    float* m_output = nullptr;
    float* m_valueIn = nullptr;
    float* m_tempoIn = nullptr;
    float m_rateExponent = 0.f;
    float m_rateScale = 2880.f;
    float m_tempo = kDefaultTempo;
    CPolyModuleT<CModTempoSync>* m_owner = nullptr;
};
