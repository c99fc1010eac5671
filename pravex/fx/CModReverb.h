// The effect chain's reverb ("Reverb"): wraps CReverbCore between the EQ and the echo. While it
// is on, a check every twelve render calls lets it fall silent and sleep once the input is
// silent and the tail has died below 2^-31; switching it off cuts the tail.
//
// States: 0 idle, 2 hold (one block of zeros, then idle), 3 run with static controls, 4 run with
// a dynamic room, damp, width or mix control (mix re-read every 4 frames), 5 bypass.
// Set-up runs while the engine builds its graph; the rest on the render thread.
#pragma once

#include <cstdint>
#include <memory>

#include "pravex/fx/dsp/CReverbCore.h"
#include "pravex/shell/CModule.h"

class CModReverb : public CModule {
public:
    enum Pin {
        kInputL, kInputR, kRoomSize, kDamp, kWidth, kPreDelay, kDryWet, kOnOff, kOutputL, kOutputR
    };
    static constexpr int kStateModulated = 4;
    static constexpr int kStateBypass = 5;
    static constexpr int kControlChunk = 4;
    static constexpr int kCheckInterval = 12;  // render calls per silence check

    CModReverb() = default;

    void OnPinChanged(CPin* pin) override;
    void PrepareModule() override;
    void Activate() override { SetActiveFlag(true); }
    void Deactivate() override { SetActiveFlag(false); }
    bool GetPinProperties(int index, PinProperties* out) override;

    // Mutes the core when it holds sound (true: engine reset and all sound off, which also write
    // one block of silence; false: program change, the state stays).
    void ClearState(bool toHold);

    void ProcessEvents(int start, int frames) { ProcessEventsOf(*this, start, frames); }
    void RenderState(int start, int frames);
    void ProcessRun(int start, int frames);
    void ProcessRunModulated(int start, int frames);
    void ProcessBypass(int start, int frames);
    void ProcessHold(int start, int frames);

    const CReverbCore& Core() const { return *m_core; }
    bool IsClear() const { return m_clear; }
    int GetRequestedPreDelay() const { return m_preDelayRequested; }

private:
    void MuteOnce();
    void EnterHold();
    void CheckSilence(int start, int frames);

    // pins
    float* m_inputL = nullptr;
    float* m_inputR = nullptr;
    float* m_roomSize = nullptr;
    float* m_damp = nullptr;
    float* m_width = nullptr;
    float* m_preDelay = nullptr;
    float* m_dryWet = nullptr;
    int32_t m_onOff = 0;
    float* m_outputL = nullptr;
    float* m_outputR = nullptr;
    // state
    std::unique_ptr<CReverbCore> m_core;
    int32_t m_silenceLeft = 0;
    int32_t m_checkCounter = 0;
    bool m_clear = true;  // the core holds no sound
    int32_t m_preDelayRequested = 0;
    int32_t m_preDelayCountdown = 0;
};
