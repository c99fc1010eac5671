// Two-input multiplier with an on/off switch: Output = Input1 x Input2 while OnOff is nonzero,
// else 0. Static inputs are folded into a constant: both static -> one block of the product, then
// idle (state 2); one dynamic -> dynamic input x constant (state 4); both dynamic -> per-frame
// product (state 3).
#pragma once

#include <cstdint>

#include "pravex/modules/CPolyModuleT.h"
#include "pravex/shell/CModule.h"

class CModMultiply : public CModule {
public:
    enum Pin { kOnOff, kInput1, kInput2, kOutput };
    static constexpr int kStateScaled = 4;

    CModMultiply() = default;

    void SetOwner(CPolyModuleT<CModMultiply>* owner) { m_owner = owner; }

    void OnPinChanged(CPin* pin) override;
    void Activate() override { PolyActivate(m_owner, this); }
    void Deactivate() override { PolyDeactivate(m_owner, this); }
    bool GetPinProperties(int index, PinProperties* out) override;

    void ProcessEvents(int start, int frames) { ProcessEventsOf(*this, start, frames); }
    void RenderState(int start, int frames);
    void ProcessRun(int start, int frames);
    void ProcessScaled(int start, int frames);
    void ProcessHold(int start, int frames);

private:
    float* m_input1 = nullptr;
    float* m_input2 = nullptr;
    float* m_output = nullptr;
    float* m_dynamicSource = nullptr;
    float m_constant = 0.f;
    int m_holdCountdown = 0;
    int32_t m_onOff = 0;
    CPolyModuleT<CModMultiply>* m_owner = nullptr;
};
