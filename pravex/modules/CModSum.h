// Adder with a fixed number N of audio inputs ("Input0" .. "Input<N-1>", then "Output").
// Static inputs are folded into one constant; with no dynamic input the sum is written for one
// block and the module idles. A static event that changes nothing sends nothing on.
#pragma once

#include <array>
#include <vector>

#include "pravex/modules/CPinList.h"
#include "pravex/modules/CPolyModuleT.h"
#include "pravex/shell/CModule.h"

class CModSum : public CModule {
public:
    explicit CModSum(int inputCount);

    void SetOwner(CPolyModuleT<CModSum>* owner) { m_owner = owner; }

    void OnPinChanged(CPin* pin) override;
    void Activate() override { PolyActivate(m_owner, this); }
    void Deactivate() override { PolyDeactivate(m_owner, this); }
    bool GetPinProperties(int index, PinProperties* out) override;

    void ProcessEvents(int start, int frames) { ProcessEventsOf(*this, start, frames); }
    void RenderState(int start, int frames);
    void ProcessRun(int start, int frames);
    void ProcessHold(int start, int frames);

    float GetConstant() const { return m_constant; }
    int GetInputCount() const { return m_inputCount; }

private:
    float* m_output = nullptr;
    int m_holdCountdown = 0;
    CPinList m_static;
    CPinList m_dynamic;
    int m_staticCount = 0;
    int m_dynamicCount = 0;
    int m_outputPin;
    int m_inputCount;
    float m_constant = 0.f;
    std::vector<float*> m_inputs;
    std::vector<std::array<char, 64>> m_names;
    CPolyModuleT<CModSum>* m_owner = nullptr;
};
