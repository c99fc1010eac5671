// The effect chain's stereo echo ("Echo"): wraps CDelayCore between the reverb and the
// compressor, in normal or ping-pong mode. While it is on it falls silent and sleeps once the
// input is silent and the echoes have stayed below 2^-31 for longer than the line; switching it
// off cuts the echoes.
//
// States: 0 idle, 2 hold (one block of zeros, then idle), 3 run with static controls, 4 run with
// a dynamic mix, filter, width, spread, smear or feedback control (mix re-read every 4 frames),
// 5 bypass.
// Set-up runs while the engine builds its graph; the rest on the render thread.
#pragma once

#include <cstdint>
#include <memory>

#include "pravex/fx/dsp/CDelayCore.h"
#include "pravex/shell/CModule.h"

class CModDelay : public CModule {
public:
    enum Pin {
        kInputL, kInputR, kDelayL, kDelayR, kDryWet, kFeedback, kWidth, kSpread, kSmearing,
        kLPFreq, kHPFreq, kMode, kOnOff, kOutputL, kOutputR
    };
    static constexpr int kStateModulated = 4;
    static constexpr int kStateBypass = 5;
    static constexpr int kControlChunk = 4;

    CModDelay() = default;

    void OnPinChanged(CPin* pin) override;
    void PrepareModule() override;
    void Activate() override { SetActiveFlag(true); }
    void Deactivate() override { SetActiveFlag(false); }
    bool GetPinProperties(int index, PinProperties* out) override;

    // Mutes the lines, diffusers and filters (true: engine reset and all sound off, which also
    // write one block of silence; false: program change, the state stays).
    void ClearState(bool toHold);

    void ProcessEvents(int start, int frames) { ProcessEventsOf(*this, start, frames); }
    void RenderState(int start, int frames);
    void ProcessRun(int start, int frames);
    void ProcessRunModulated(int start, int frames);
    void ProcessBypass(int start, int frames);
    void ProcessHold(int start, int frames);

    const CDelayCore& Core() const { return *m_core; }
    bool IsClear() const { return m_clear; }
    int GetShorterDelay() const { return m_shorterDelay; }

private:
    void ApplyControl(int index, int frame);
    void EnterHold();
    void CheckSilence(int start, int frames);

    // pins
    float* m_inputL = nullptr;
    float* m_inputR = nullptr;
    float* m_delayL = nullptr;
    float* m_delayR = nullptr;
    float* m_dryWet = nullptr;
    float* m_feedback = nullptr;
    float* m_width = nullptr;
    float* m_spread = nullptr;
    float* m_smearing = nullptr;
    float* m_lpFreq = nullptr;
    float* m_hpFreq = nullptr;
    int32_t m_mode = 0;
    int32_t m_onOff = 0;
    float* m_outputL = nullptr;
    float* m_outputR = nullptr;
    // state
    std::unique_ptr<CDelayCore> m_core;
    int32_t m_silenceLeft = 0;
    bool m_clear = true;  // the lines hold no sound
    int32_t m_shorterDelay = 0;     // the shorter requested delay, samples
    int32_t m_delayCountdown = 0;
    float m_feedbackValue = 0.f;    // the last Feedback value
};
