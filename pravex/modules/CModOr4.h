// The OR of four int gates (1 while any is above 0), evaluated when an event arrives: the output
// is sent at the event's offset when it changes. Nothing is queued or rendered, and the module
// never becomes active.
//
// Events arrive on the render thread.
#pragma once

#include <cstdint>

#include "pravex/modules/CPolyModuleT.h"
#include "pravex/shell/CModule.h"

class CModOr4 : public CModule {
public:
    enum Pin { kInput1, kInput2, kInput3, kInput4, kOutput };

    CModOr4() = default;

    void SetOwner(CPolyModuleT<CModOr4>* owner) { m_owner = owner; }

    void QueueEvent(int offset, state_type state, int intValue, float floatValue,
                    int pinIndex) override;
    bool GetPinProperties(int index, PinProperties* out) override;

    void ProcessEvents(int, int) { ClearEvents(); }
    void RenderState(int, int) {}

    int GetOutput() const { return m_output; }

private:
    int32_t m_inputs[4] = {};
    int32_t m_output = 0;
    CPolyModuleT<CModOr4>* m_owner = nullptr;
};
