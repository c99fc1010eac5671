// Two-input adder: Output = Input1 + Input2. With both inputs static it writes the sum for one
// block and idles; with either dynamic it adds per frame.
#pragma once

#include "pravex/modules/CPolyModuleT.h"
#include "pravex/shell/CModule.h"

class CModAdd : public CModule {
public:
    enum Pin { kInput1, kInput2, kOutput };

    CModAdd() = default;

    void SetOwner(CPolyModuleT<CModAdd>* owner) { m_owner = owner; }

    void OnPinChanged(CPin* pin) override;
    void Activate() override { PolyActivate(m_owner, this); }
    void Deactivate() override { PolyDeactivate(m_owner, this); }
    bool GetPinProperties(int index, PinProperties* out) override;

    void ProcessEvents(int start, int frames) { ProcessEventsOf(*this, start, frames); }
    void RenderState(int start, int frames);
    void ProcessRun(int start, int frames);
    void ProcessHold(int start, int frames);

private:
    float* m_input1 = nullptr;
    float* m_input2 = nullptr;
    float* m_output = nullptr;
    int m_holdCountdown = 0;
    CPolyModuleT<CModAdd>* m_owner = nullptr;
};
