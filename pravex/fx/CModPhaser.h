// The effect chain's stereo phaser module ("Phaser"): wraps CPhaserCore between the distortion
// and the chorus. When both inputs fall silent the allpass chain rings out under a one-second
// fade (state 10), then the module writes one block of zeros (state 2) and sleeps.
//
// States: 0 idle, 2 hold, 3 run with static controls, 4 run with a dynamic control (controls
// re-read every 8 frames), 5 bypass, 10 tail.
// Set-up runs while the engine builds its graph; the rest on the render thread.
#pragma once

#include <cstdint>

#include "pravex/fx/dsp/CPhaserCore.h"
#include "pravex/shell/CModule.h"

class CModPhaser : public CModule {
public:
    enum Pin {
        kInputL, kInputR, kCenterFreq, kLROffset, kSpread, kFeedback, kDepth, kStereoWidth,
        kOutputL, kOutputR, kOnOff
    };
    static constexpr int kStateModulated = 4;
    static constexpr int kStateBypass = 5;
    static constexpr int kStateTail = 10;
    static constexpr int kControlInterval = 8;

    CModPhaser() = default;
    ~CModPhaser() override { m_core.Close(); }

    void OnPinChanged(CPin* pin) override;
    void PrepareModule() override;
    void Activate() override { SetActiveFlag(true); }
    void Deactivate() override { SetActiveFlag(false); }
    bool GetPinProperties(int index, PinProperties* out) override;

    // Clears the filter memories (engine reset, all sound off, program change).
    void ClearState() { m_core.Reset(); }

    void ProcessEvents(int start, int frames) { ProcessEventsOf(*this, start, frames); }
    void RenderState(int start, int frames);
    void ProcessRun(int start, int frames);
    void ProcessRunModulated(int start, int frames);
    void ProcessTail(int start, int frames);
    void ProcessHold(int start, int frames);
    void ProcessBypass(int start, int frames);

    const CPhaserCore& Core() const { return m_core; }
    float GetFadeGain() const { return m_fade.current; }

private:
    struct Fade {
        float current = 0.f;
        float duration = 10.f;  // frames
        float start = 0.f;
        float target = 0.f;
        float step = -0.f;
        int32_t count = 10;
        bool running = true;
    };

    void ApplyVoltages(int frame);
    void ApplyFeedback(int frame);
    void ApplyMix(int frame);
    void EndTail(int start, int frames);

    float* m_inputL = nullptr;
    float* m_inputR = nullptr;
    float* m_centerFreq = nullptr;
    float* m_lrOffset = nullptr;
    float* m_spread = nullptr;
    float* m_feedback = nullptr;
    float* m_depth = nullptr;
    float* m_stereoWidth = nullptr;
    float* m_outputL = nullptr;
    float* m_outputR = nullptr;
    int32_t m_onOff = 0;
    CPhaserCore m_core;
    Fade m_fade;
    int m_holdCountdown = 0;
};
