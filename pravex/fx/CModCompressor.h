// The effect chain's last stage and master volume ("Compressor"): a stereo-linked hard-knee
// compressor (CCompRmsCore, RMS or peak detection) with automatic make-up gain, followed by the
// output gain, which also applies while the compression is off.
//
// States: 0 idle, 2 hold (one block of zeros after both inputs fall silent or the gain is a
// static 0, then idle), 3 run with static controls, 4 run with a dynamic control (controls read
// once per render call), 5 bypass (gain only).
// Set-up runs while the engine builds its graph; the rest on the render thread.
#pragma once

#include <cstdint>

#include "pravex/fx/dsp/CCompRmsCore.h"
#include "pravex/shell/CModule.h"

class CModCompressor : public CModule {
public:
    enum Pin {
        kInputL, kInputR, kRatio, kThreshold, kAttack, kRelease, kMode, kGain, kOnOff, kOutputL,
        kOutputR
    };
    static constexpr int kStateModulated = 4;
    static constexpr int kStateBypass = 5;

    CModCompressor() = default;

    void OnPinChanged(CPin* pin) override;
    void PrepareModule() override;
    bool GetPinProperties(int index, PinProperties* out) override;

    void ProcessEvents(int start, int frames) { ProcessEventsOf(*this, start, frames); }
    void RenderState(int start, int frames);
    void ProcessRun(int start, int frames);
    void ProcessRunModulated(int start, int frames);
    void ProcessBypass(int start, int frames);
    void ProcessHold(int start, int frames);

    const CCompRmsCore& Core() const { return m_core; }
    float GetMakeup() const { return m_makeup; }

private:
    // Raw pin values: 10 x ratio is the slope above the threshold, 10 x thresh the threshold in
    // dB, 10 x attack and 10 x release the times in ms.
    void SetParameters(float ratio, float thresh, float attack, float release);

    // pins
    float* m_inputL = nullptr;
    float* m_inputR = nullptr;
    float* m_ratio = nullptr;
    float* m_threshold = nullptr;
    float* m_attack = nullptr;
    float* m_release = nullptr;
    int32_t m_mode = 1;
    float* m_gain = nullptr;
    int32_t m_onOff = 0;
    float* m_outputL = nullptr;
    float* m_outputR = nullptr;
    // state
    float m_makeup = 1.f;
    int m_silenceLeft = 0;
    CCompRmsCore m_core;
};
