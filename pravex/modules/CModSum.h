// Adder with a fixed number N of audio inputs ("Input0" .. "Input<N-1>", then "Output").
// Static inputs are folded into one constant; with no dynamic input the sum is written for one
// block and the module idles. A static event that changes nothing sends nothing on.
#pragma once

#include <array>
#include <vector>

#include "pravex/modules/CPolyModuleT.h"
#include "pravex/modules/SumFolding.h"

class CModSum : public CSumModule {
public:
    explicit CModSum(int inputCount);

    void SetOwner(CPolyModuleT<CModSum>* owner) { m_owner = owner; }

    void OnPinChanged(CPin* pin) override;
    void Activate() override { PolyActivate(m_owner, this); }
    void Deactivate() override { PolyDeactivate(m_owner, this); }
    bool GetPinProperties(int index, PinProperties* out) override;

    void ProcessEvents(int start, int frames) { ProcessEventsOf(*this, start, frames); }

    int GetInputCount() const { return m_inputCount; }

private:
    int m_outputPin;
    int m_inputCount;
    std::vector<float*> m_inputs;
    std::vector<std::array<char, 64>> m_names;
    CPolyModuleT<CModSum>* m_owner = nullptr;
};
