// Converts an audio pin's value (at the event's frame) to an int pin: trunc(x * scale + offset),
// sent when it changes and always as the first value after Resume. With SetRange(min, max) an
// input in 0..1 is rounded half up into min..max; the defaults (scale 1, offset 0.5) round half
// up. Not placed in the synthesizer's patch.
//
// SetRange at graph build; events on the render thread (Process applies them, nothing renders).
#pragma once

#include <cstdint>

#include "pravex/modules/CPolyModuleT.h"
#include "pravex/shell/CModule.h"

class CModValueToInt : public CModule {
public:
    enum Pin { kInput, kOutput };

    void SetOwner(CPolyModuleT<CModValueToInt>* owner) { m_owner = owner; }
    void SetRange(int min, int max);

    void OnPinChanged(CPin* pin) override;
    void Resume() override { m_sentOnce = false; }
    void Activate() override { PolyActivate(m_owner, this); }
    void Deactivate() override { PolyDeactivate(m_owner, this); }
    bool GetPinProperties(int index, PinProperties* out) override;

    // Applies the queued events at their offsets, then deactivates.
    void Process() { ApplyQueuedEvents(); }
    void ProcessEvents(int, int) { Process(); }
    void RenderState(int, int) {}

    int GetOutput() const { return m_output; }

private:
    CPolyModuleT<CModValueToInt>* m_owner = nullptr;
    float* m_input = nullptr;
    int32_t m_output = 0;
    int32_t m_lastSent = 0;
    float m_scale = 1.f;
    float m_offset = 0.5f;
    bool m_sentOnce = false;
};
