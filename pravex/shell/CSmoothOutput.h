// Output writer that glides an audio output to a new value through a two-pole 200 Hz low-pass
// (COnePoleLP2), snaps to the exact target once within 0.0001, writes it for one block and then
// announces the output static and goes idle. The owning module binds its pin to `buffer`.
// Render thread, except Initialize (module preparation).
#pragma once

#include <memory>

#include "pravex/fx/dsp/OnePoleFilters.h"

class CModule;

class CSmoothOutput {
public:
    enum State { kIdle = 0, kHold = 2, kGlide = 3 };

    CSmoothOutput();
    ~CSmoothOutput();

    CSmoothOutput(const CSmoothOutput&) = delete;
    CSmoothOutput& operator=(const CSmoothOutput&) = delete;

    void Initialize(CModule* module, int pinIndex);
    // Starts a glide when value differs from the current target.
    void SetValue(int offset, float value);
    void Process(int start, int frames);
    bool IsIdle() const { return m_state == kIdle; }
    // in Hz
    void SetSmoothing(float hz);

    int GetState() const { return m_state; }
    float GetValue() const { return m_value; }

    float* buffer = nullptr;  // the module variable bound to the output pin

private:
    float m_value = 0.f;
    CModule* m_module = nullptr;
    int m_pinIndex = 0;
    int m_holdFrames = 0;
    int m_state = kIdle;
    std::unique_ptr<COnePoleLP2> m_smoother;
};
