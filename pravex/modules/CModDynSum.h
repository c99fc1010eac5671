// Adder whose audio inputs are made by connection: each AddInput creates "Input<n>" (the lowest
// free n from 1, at most 16) sharing the source's buffer. Static inputs are folded into one
// constant as in CModSum, but every state event is passed on.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "pravex/modules/CPolyModuleT.h"
#include "pravex/modules/SumFolding.h"

class CModDynSum : public CSumModule {
public:
    static constexpr int kMaxInputs = 16;
    static constexpr int kEventCapacity = 128;

    CModDynSum();
    ~CModDynSum() override;

    void SetOwner(CPolyModuleT<CModDynSum>* owner) { m_owner = owner; }

    // Binds and names the module and creates its "Output" pin; the inputs come with AddInput.
    void Initialize(CSynthEngine* engine, int index, const char* name);
    // A new input linked from source's pin. False (nothing created) for an unknown pin name or
    // when the module already has 16 inputs.
    bool AddInput(CModule* source, const char* outputPinName);

    void OnPinChanged(CPin* pin) override;
    void Activate() override { PolyActivate(m_owner, this); }
    void Deactivate() override { PolyDeactivate(m_owner, this); }
    bool GetPinProperties(int index, PinProperties* out) override;

    void ProcessEvents(int start, int frames) { ProcessEventsOf(*this, start, frames); }

    int GetInputCount() const { return m_inputCount; }

private:
    static constexpr int kOutputPin = 0;

    int m_inputCount = 0;
    std::vector<CPin*> m_inputPins;  // in creation order
    std::vector<std::unique_ptr<std::array<char, 64>>> m_inputNames;
    std::vector<std::unique_ptr<float*>> m_inputCells;
    CPolyModuleT<CModDynSum>* m_owner = nullptr;
};
