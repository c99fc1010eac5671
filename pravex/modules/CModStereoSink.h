// The end of the signal chain: two audio inputs whose buffers the engine hands to the plug-in.
// It takes no events and never renders.
#pragma once

#include "pravex/shell/CModule.h"

class CModStereoSink : public CModule {
public:
    enum Pin { kInputL, kInputR };

    CModStereoSink() = default;

    // Ignored: nothing is queued and the module stays inactive.
    void QueueEvent(int, state_type, int, float, int) override {}
    bool GetPinProperties(int index, PinProperties* out) override
    {
        switch (index) {
        case kInputL: *out = {&m_inputL, kPinInput, kPinAudio, "InputL", 0, 0}; return true;
        case kInputR: *out = {&m_inputR, kPinInput, kPinAudio, "InputR", 0, 0}; return true;
        default: return false;
        }
    }

    void ProcessEvents(int, int) {}
    void RenderState(int, int) {}

    const float* GetLeft() const { return m_inputL; }
    const float* GetRight() const { return m_inputR; }

private:
    float* m_inputL = nullptr;
    float* m_inputR = nullptr;
};
