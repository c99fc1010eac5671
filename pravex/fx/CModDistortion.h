// The effect chain's first stage ("Distortion"): wraps CDistortionCore, a four-times oversampled
// distortion with five types, a drive amount and a dry/wet mix.
//
// States: 0 idle, 2 hold (one block of zeros after both inputs fall silent, then idle), 3 run
// with static controls, 4 run with a dynamic Amount or DryWet (controls re-read every 4 frames),
// 5 bypass (OnOff 0 or DryWet 0).
// Set-up runs while the engine builds its graph; the rest on the render thread.
#pragma once

#include <cstdint>

#include "pravex/fx/dsp/CDistortionCore.h"
#include "pravex/shell/CModule.h"

class CModDistortion : public CModule {
public:
    enum Pin { kInputL, kInputR, kAmount, kDryWet, kMode, kOnOff, kOutputL, kOutputR };
    static constexpr int kStateModulated = 4;
    static constexpr int kStateBypass = 5;
    static constexpr int kControlChunk = 4;

    CModDistortion() = default;
    ~CModDistortion() override { m_core.Close(); }

    void OnPinChanged(CPin* pin) override;
    void PrepareModule() override;
    bool GetPinProperties(int index, PinProperties* out) override;

    void ProcessEvents(int start, int frames) { ProcessEventsOf(*this, start, frames); }
    void RenderState(int start, int frames);
    void ProcessRun(int start, int frames);
    void ProcessRunModulated(int start, int frames);
    void ProcessBypass(int start, int frames);
    void ProcessHold(int start, int frames);

    const CDistortionCore& Core() const { return m_core; }

private:
    // amount and dry/wet clamped to 0..1 by the core
    void SetParameters(float amount, float dryWet) { m_core.SetParameters(amount, dryWet); }

    // pins
    float* m_inputL = nullptr;
    float* m_inputR = nullptr;
    float* m_amount = nullptr;
    float* m_dryWet = nullptr;
    int32_t m_mode = 0;
    int32_t m_onOff = 0;
    float* m_outputL = nullptr;
    float* m_outputR = nullptr;
    // state
    int m_silenceLeft = 0;
    CDistortionCore m_core;
};
