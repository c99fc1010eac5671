// Low-frequency oscillator with eleven waveforms: eight band-limited table shapes (Sine, Saw,
// Ramp, Triangle, Pulse, HPulse, QPulse, TriSaw) and three generated ones (Lorenz, SmpHold,
// Random). Output = Volume * (wave + Offset); table shapes also fade out between pitch 0.87 and
// 0.92 (about 5.7 to 8.1 kHz).
//
// Mode 0 takes "Pitch" as a pitch (0.1 per octave, 0 = 13.75 Hz, 0.5 = 440 Hz) and reads the
// tables through the band-limit lookup; mode 1 takes it in Hz and reads the level-0 tables.
// Pitches are kept within -1..2 and rates within 0.001 Hz..fs/2 (NaN counts as 0). A "Sync"
// event above 0 with "Free" 0 restarts the wave at its frame. "OnOff" 0 or a static "Volume" of
// 0 writes one block of zeros, then the module idles. Waveforms outside 0..10 play as Sine.
//
// Processing states: 0 idle, 2 hold (zeros), 3 run with a static "Pitch", 4 run with a dynamic
// "Pitch" (rate read once per rendered stretch, quantised to the lookup's steps for table shapes).
//
// Set-up at graph build; events and renders on the render thread.
#pragma once

#include <memory>

#include "pravex/fx/dsp/CRandom.h"
#include "pravex/modules/CLFOWaveTable.h"
#include "pravex/modules/CPolyModuleT.h"
#include "pravex/shell/CModule.h"

class CModLFO : public CModule {
public:
    enum Pin { kPitch, kWaveform, kFree, kSync, kVolume, kOffset, kOnOff, kOutput };
    enum State { kStateModulated = 4 };
    enum Waveform { kSine = 0, kTriSaw = 7, kLorenz = 8, kSmpHold = 9, kRandom = 10 };

    CModLFO() = default;
    ~CModLFO() override = default;

    void SetOwner(CPolyModuleT<CModLFO>* owner) { m_owner = owner; }
    void SetMode(int mode) { m_mode = mode; }

    void OnPinChanged(CPin* pin) override;
    void PrepareModule() override;
    void Activate() override;
    void Deactivate() override { PolyDeactivate(m_owner, this); }
    bool GetPinProperties(int index, PinProperties* out) override;

    void ProcessEvents(int start, int frames) { ProcessEventsOf(*this, start, frames); }
    void RenderState(int start, int frames);
    void ProcessHold(int start, int frames);
    void ProcessRun(int start, int frames);
    void ProcessRunModulated(int start, int frames);

    const CLFOWaveTable& Table() const { return *m_table; }
    float GetAmplitude() const { return m_amplitude; }
    int GetRandomPeriod() const { return m_random.period; }
    int GetSampleHoldPeriod() const { return m_sampleHold.period; }

private:
    struct RandomRamp {
        CRandom random;
        int32_t counter = 0;
        int32_t period = 1000;
        float step = 0.f;
        float current = 0.f;
    };
    struct SampleHold {
        CRandom random;
        int32_t counter = 0;
        int32_t period = 1000;
        float value = 0.f;
    };
    struct Lorenz {
        float dx = 0.f, dy = 0.f, dz = 0.f;
        float dt = 0.01f;
        float rate = 440.f;
        float x = 1.f, y = 1.f, z = 1.f;
        float sigma = 10.f, rho = 28.f, beta = 2.666f;
        float maxRate = 500.f;
    };

    int Shape() const { return (m_waveform >= 0 && m_waveform <= kRandom) ? m_waveform : kSine; }
    float ClampPitch(float p) const;
    float ClampHz(float hz) const;
    float PitchToHz(float p) const;
    int PeriodFor(float hz) const;
    void SetRates(float hz);
    void SetTableRate(float p);
    void SelectForPitch(float p, int shape);
    static float AmplitudeFor(float p);
    void Generate(int start, int frames);

    CPolyModuleT<CModLFO>* m_owner = nullptr;
    float* m_pitch = nullptr;
    float* m_output = nullptr;
    float* m_volume = nullptr;
    int32_t m_waveform = 0;
    int32_t m_mode = 0;
    int32_t m_free = 0;
    std::unique_ptr<CLFOWaveTable> m_table;
    RandomRamp m_random;
    SampleHold m_sampleHold;
    Lorenz m_lorenz;
    float m_runPitch = 0.f;
    float m_lastPitch = 0.f;
    float m_baseFrequency = 13.75f;
    float m_indexScale = 20480.f;
    float m_indexOffset = 0.f;
    int32_t m_holdFrames = 0;
    float* m_offset = nullptr;
    int32_t m_onOff = 0;
    int32_t m_sync = 0;
    float m_amplitude = 1.f;
};
