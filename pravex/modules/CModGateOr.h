// Combines four int gates into one int output. Mode 1: 1 while any input is above 0. Mode 2 (the
// LFO sync gate): the same OR, but every change of inputs 2..4, and every change of input 1 while
// the others are 0, sends the output again even when it did not change, so each new gate of the
// first voice retriggers. Other modes (0 after construction): the plain sum of the inputs.
//
// The engine applies its events at their offsets (CModule::ApplyQueuedEvents); it has no render.
// SetMode runs while the engine builds its graph; events on the render thread.
#pragma once

#include <cstdint>

#include "pravex/modules/CPolyModuleT.h"
#include "pravex/shell/CModule.h"

class CModGateOr : public CModule {
public:
    enum Pin { kInput1, kInput2, kInput3, kInput4, kOutput };
    enum Mode { kSum = 0, kOr = 1, kOrRetrigger = 2 };

    CModGateOr() = default;

    void SetOwner(CPolyModuleT<CModGateOr>* owner) { m_owner = owner; }
    void SetMode(int mode) { m_mode = mode; }

    void OnPinChanged(CPin* pin) override;
    void Activate() override { PolyActivate(m_owner, this); }
    void Deactivate() override { PolyDeactivate(m_owner, this); }
    bool GetPinProperties(int index, PinProperties* out) override;

    // Applies the queued events at their offsets and deactivates; nothing is rendered.
    void ProcessEvents(int, int) { ApplyQueuedEvents(); }
    void RenderState(int, int) {}

    int GetOutput() const { return m_output; }

private:
    int32_t m_inputs[4] = {};
    int32_t m_output = 0;
    int32_t m_mode = kSum;
    CPolyModuleT<CModGateOr>* m_owner = nullptr;
};
