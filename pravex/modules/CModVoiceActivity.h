// Counts the voices whose amp envelopes are active and reports the oscillator voices in use and
// the maximum the polyphony allows (engine message 2, on change). "ActiveOut" is 1 while at
// least one voice sounds. Events are evaluated when they arrive: nothing is queued or rendered
// and the module never becomes active.
//
// Everything runs on the render thread, besides construction and wiring.
#pragma once

#include <cstdint>

#include "pravex/shell/CModule.h"

class CModVoiceActivity : public CModule {
public:
    enum Pin { kADSR1, kADSR2, kOscA1, kOscA2, kOscB1, kOscB2, kMonoMode, kActiveOut };
    static constexpr int kMessageVoices = 2;

    CModVoiceActivity() = default;

    void QueueEvent(int offset, state_type state, int intValue, float floatValue,
                    int pinIndex) override;
    void Resume() override;
    bool GetPinProperties(int index, PinProperties* out) override;
    // polyphony 0..16 (values outside are clamped)
    void SetPolyphony(int offset, int polyphony);

    void ProcessEvents(int, int) { ClearEvents(); }
    void RenderState(int, int) {}

    int GetVoicesUsed() const { return m_voicesUsed; }
    int GetVoicesMaximum() const { return m_voicesMaximum; }
    int GetActiveOut() const { return m_activeOut; }

private:
    void Evaluate(int offset);

    int32_t m_countA = 0;
    int32_t m_countB = 0;
    int32_t m_adsr1 = 0;
    int32_t m_adsr2 = 0;
    int32_t m_oscA1 = 0;
    int32_t m_oscA2 = 0;
    int32_t m_oscB1 = 0;
    int32_t m_oscB2 = 0;
    int32_t m_polyphony = 0;
    int32_t m_voicesUsed = -1;
    int32_t m_voicesMaximum = -1;
    int32_t m_monoMode = 0;
    int32_t m_activeOut = 0;
};
