// The effect chain's chorus ("Chorus"): wraps CChorusCore between the phaser and the EQ, in
// Single (one swept tap per channel) or Dual mode (two taps per channel).
//
// States: 0 idle, 2 hold (one block of zeros, then idle), 5 bypass, 10 tail (silent input, the
// lines ring out until the first rendered sample of a call is below 2^-31), 11 Single, 12 Dual.
// Set-up runs while the engine builds its graph; the rest on the render thread.
#pragma once

#include <cstdint>

#include "pravex/fx/dsp/CChorusCore.h"
#include "pravex/fx/dsp/CRandom.h"
#include "pravex/shell/CModule.h"

class CModChorus : public CModule {
public:
    enum Pin {
        kInputL, kInputR, kDelay, kAmp, kFreq, kFeedback, kStereo, kDryWet, kOnOff, kOutputL,
        kOutputR, kMode
    };
    static constexpr int kStateBypass = 5;
    static constexpr int kStateTail = 10;
    static constexpr int kStateSingle = 11;
    static constexpr int kStateDual = 12;

    CModChorus() = default;

    void OnPinChanged(CPin* pin) override;
    void PrepareModule() override;
    void Activate() override { SetActiveFlag(true); }
    void Deactivate() override { SetActiveFlag(false); }
    bool GetPinProperties(int index, PinProperties* out) override;

    // Clears the lines, feedback memories and filters (true: engine reset and all sound off,
    // which also write one block of silence; false: program change, the state stays).
    void ClearState(bool toHold);

    void ProcessEvents(int start, int frames) { ProcessEventsOf(*this, start, frames); }
    void RenderState(int start, int frames);
    void ProcessRun(int start, int frames);
    void ProcessRunDual(int start, int frames);
    void ProcessTail(int start, int frames);
    void ProcessBypass(int start, int frames);
    void ProcessHold(int start, int frames);

    const CChorusCore& Core() const { return m_core; }
    bool LfosStarted() const { return m_lfosStarted; }

private:
    CChorusCore::Controls Controls() const;
    // Puts both outputs static, owes one block of zeros and clears the lines.
    void EnterHold();

    // pins
    float* m_inputL = nullptr;
    float* m_inputR = nullptr;
    float* m_delay = nullptr;
    float* m_amp = nullptr;
    float* m_freq = nullptr;
    float* m_feedback = nullptr;
    float* m_stereo = nullptr;
    float* m_dryWet = nullptr;
    int32_t m_onOff = 0;
    float* m_outputL = nullptr;
    float* m_outputR = nullptr;
    int32_t m_mode = 0;
    // state
    int m_silenceLeft = 0;
    bool m_freqModulated = false;
    bool m_lfosStarted = false;
    CChorusCore m_core;
    CRandom m_random;
};
