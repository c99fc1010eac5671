// A knob: one plug-in parameter (0..1) turned into the ranged value the graph expects, presented
// as an audio signal (glided by a 10 Hz one-pole or stepped), a float value, an integer value
// cut into equal bins of the input, or all three.
//
// Inputs are clamped to 0..1 (NaN reads 0), so the integer output never leaves its range. The
// tempo knob (id kTempoKnobId) carries beats per minute unscaled instead: a value <= 0 or not
// finite reads 120, anything else is clamped to 1..999.
//
// Setters run while the engine builds its graph; events and renders on the render thread.
#pragma once

#include <cstdint>

#include "pravex/fx/dsp/OnePoleFilters.h"
#include "pravex/modules/CPolyModuleT.h"
#include "pravex/shell/CModule.h"

enum KnobOutputMode : int32_t {
    kKnobAudio = 0,  // "Output" only
    kKnobFloat = 1,  // "OutputFloat" only
    kKnobInt = 2,    // "OutputInt" only
    kKnobAll = 3,
};

class CModKnob : public CModule {
public:
    enum Pin { kInput1, kOutput, kOutputInt, kOutputFloat };
    static constexpr int kTempoKnobId = 245;
    static constexpr float kSmoothCutoffHz = 10.f;

    CModKnob() = default;

    void SetOwner(CPolyModuleT<CModKnob>* owner) { m_owner = owner; }

    void SetRange(float min, float max);
    void SetIntRange(int min, int max);
    void SetOutputMode(KnobOutputMode mode) { m_outputMode = mode; }
    void SetSmooth(bool smooth) { m_smooth = smooth; }

    void OnPinChanged(CPin* pin) override;
    void Resume() override { m_primed = false; }
    void PrepareModule() override;
    void Activate() override { PolyActivate(m_owner, this); }
    void Deactivate() override { PolyDeactivate(m_owner, this); }
    bool GetPinProperties(int index, PinProperties* out) override;

    void ProcessEvents(int start, int frames) { ProcessEventsOf(*this, start, frames); }
    void RenderState(int start, int frames);
    void ProcessRun(int start, int frames);
    void ProcessHold(int start, int frames);

    float GetValue() const { return m_value; }
    int GetIntOutput() const { return m_intOutput; }
    float GetFloatOutput() const { return m_floatOutput; }

private:
    float SanitizedInput() const;
    float SmootherStep() { return m_smoother.Process(m_value); }
    void Fill(int start, int frames);

    float m_input = 0.f;
    float m_lastValue = 0.f;
    float* m_output = nullptr;
    float m_floatOutput = 0.f;
    int32_t m_holdFrames = 0;
    float m_scale = 1.f;
    float m_minimum = 0.f;
    float m_value = 0.f;
    COnePoleLP m_smoother;
    bool m_smooth = true;
    bool m_primed = false;
    int32_t m_intOutput = 0;
    int32_t m_intMinimum = 0;
    int32_t m_intMaximum = 1;
    int32_t m_lastInt = -1;
    KnobOutputMode m_outputMode = kKnobAudio;
    CPolyModuleT<CModKnob>* m_owner = nullptr;
};
