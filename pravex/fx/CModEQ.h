// The effect chain's two-band shelving EQ module ("EQ"): wraps CEqCore for the stereo pair
// between the chorus and the reverb.
//
// States: 0 idle, 2 hold (one block of zeros after the inputs fall silent, then idle), 3 run with
// static controls, 4 run with a dynamic control (controls re-read every 16 frames), 5 bypass.
// Set-up runs while the engine builds its graph; the rest on the render thread.
#pragma once

#include <cstdint>

#include "pravex/fx/dsp/CEqCore.h"
#include "pravex/shell/CModule.h"

class CModEQ : public CModule {
public:
    enum Pin {
        kInputL, kInputR, kBass, kTreble, kBassFreq, kTrebleFreq, kMode, kOnOff, kOutputL, kOutputR
    };
    static constexpr int kStateModulated = 4;
    static constexpr int kStateBypass = 5;
    static constexpr int kControlChunk = 16;

    void OnPinChanged(CPin* pin) override;
    void PrepareModule() override;
    void Activate() override { SetActiveFlag(true); }
    void Deactivate() override { SetActiveFlag(false); }
    bool GetPinProperties(int index, PinProperties* out) override;

    // Clears the filter memories (engine reset, all sound off, program change).
    void ClearState() { m_core.ClearState(); }

    void ProcessEvents(int start, int frames) { ProcessEventsOf(*this, start, frames); }
    void RenderState(int start, int frames);
    void ProcessRun(int start, int frames);
    void ProcessRunModulated(int start, int frames);
    void ProcessBypass(int start, int frames);
    void ProcessHold(int start, int frames);

    const CEqCore& Core() const { return m_core; }

private:
    void ApplyControls();

    float* m_inputL = nullptr;
    float* m_inputR = nullptr;
    float* m_bass = nullptr;
    float* m_treble = nullptr;
    float* m_bassFreq = nullptr;
    float* m_trebleFreq = nullptr;
    int32_t m_mode = 0;
    int32_t m_onOff = 0;
    float* m_outputL = nullptr;
    float* m_outputR = nullptr;
    int m_holdCountdown = 0;
    CEqCore m_core;
};
