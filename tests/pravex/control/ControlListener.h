// A receiver for control outputs in tests: an int, a float and an audio input, never rendered;
// the test reads the events queued on it.
#pragma once

#include "pravex/shell/CModule.h"

class CControlListener : public CModule {
public:
    enum Pin { kInt, kFloat, kAudio };
    bool GetPinProperties(int index, PinProperties* out) override
    {
        switch (index) {
        case kInt: *out = {&intValue, kPinInput, kPinInt, "Int", 0, 0}; return true;
        case kFloat: *out = {&floatValue, kPinInput, kPinFloat, "Float", 0, 0}; return true;
        case kAudio: *out = {&audio, kPinInput, kPinAudio, "Audio", 0, 0}; return true;
        default: return false;
        }
    }
    void ProcessEvents(int, int) { ClearEvents(); }
    void RenderState(int, int) {}
    // The events queued on one pin, in list order.
    std::vector<PinEvent> EventsOn(int pin) const
    {
        std::vector<PinEvent> out;
        int record = GetEventHead();
        for (int k = 0; k < GetEventCount(); ++k) {
            const PinEvent& e = GetEventRecord(record);
            if (e.pinIndex == pin)
                out.push_back(e);
            record = e.next;
        }
        return out;
    }

    int32_t intValue = 0;
    float floatValue = 0.f;
    float* audio = nullptr;
};
