// The modulation matrix of one voice: 16 slots, each taking one of 12 source inputs ("In1"..
// "In12", chosen by "InSel<i>", 0 none), multiplying it by its amount ("Vol<i>") and adding the
// product into one of 32 outputs ("Out1".."Out32", chosen by "OutSel<i>", 0 none). An output is
// the sum of the slots that point at it, in slot order; selects outside 0..12 and 0..32 count as
// none.
//
// Routes with constant source and amount cost nothing per frame: such an output is written as a
// constant for one block and then left alone, and the module idles when every output is
// constant. Any pin event rebuilds the routing at its frame.
//
// Processing states: 0 idle, 3 run (writes the dynamic outputs and the constants still owed).
//
// Set-up (construction, PrepareModule) at graph build; the rest on the render thread.
#pragma once

#include <cstdint>

#include "pravex/modules/CPolyModuleT.h"
#include "pravex/shell/CModule.h"

constexpr int kModMatrixSlots = 16;

// One slot of the matrix: its selects and the source and amount it multiplies.
struct CModMatrixRoute {
    int32_t sourceSelect = 0;       // 0 none, 1..12 "In<k>"
    int32_t destinationSelect = 0;  // 0 none, 1..32 "Out<k>"
    float* source = nullptr;
    float* amount = nullptr;        // the "Vol<i>" buffer
    int32_t state = StateStatic;
    CPin* sourcePin = nullptr;
    CPin* amountPin = nullptr;
    float product = 0.f;
};

// One output of the matrix and the slots routed to it.
struct CModMatrixSlot {
    CModMatrixRoute* routed[kModMatrixSlots] = {};
    int32_t slotCount = 0;
    CPin* outputPin = nullptr;
    float* outputBuffer = nullptr;  // bound to the output pin
    int32_t state = StateStatic;
    int32_t holdFrames = 0;
    float sum = 0.f;
    bool used = false;
    int32_t previousState = StateStatic;
    float previousSum = 0.f;
    bool previousUsed = false;
};

class CModMatrix : public CModule {
public:
    static constexpr int kSlots = kModMatrixSlots;
    static constexpr int kInputs = 12;
    static constexpr int kOutputs = 32;
    // Pin indices: InSel1 .. InSel16, OutSel1 .., Vol1 .., In1 .. In12, Out1 .. Out32.
    static constexpr int kInSelPin = 0;
    static constexpr int kOutSelPin = kInSelPin + kSlots;
    static constexpr int kVolPin = kOutSelPin + kSlots;
    static constexpr int kInPin = kVolPin + kSlots;
    static constexpr int kOutPin = kInPin + kInputs;
    static constexpr int kPinCount = kOutPin + kOutputs;

    using Slot = CModMatrixRoute;

    CModMatrix() = default;
    ~CModMatrix() override = default;

    void SetOwner(CPolyModuleT<CModMatrix>* owner) { m_owner = owner; }

    void OnPinChanged(CPin* pin) override;
    void PrepareModule() override;
    void Activate() override { PolyActivate(m_owner, this); }
    void Deactivate() override { PolyDeactivate(m_owner, this); }
    bool GetPinProperties(int index, PinProperties* out) override;

    void ProcessEvents(int start, int frames) { ProcessEventsOf(*this, start, frames); }
    void RenderState(int start, int frames)
    {
        if (m_processState == kStateRun)
            ProcessRun(start, frames);
    }
    void ProcessRun(int start, int frames);

    int GetActiveOutputCount() const { return m_activeCount; }
    bool IsAllStatic() const { return m_allStatic; }
    const Slot& GetSlot(int i) const { return m_slots[i]; }
    // Output j (0..31): its state (1 static, 2 dynamic), constant sum and whether it is routed.
    int GetOutputState(int j) const;
    float GetOutputSum(int j) const;
    bool IsOutputUsed(int j) const;

private:
    Slot m_slots[kSlots];
    CModMatrixSlot m_outputs[kOutputs];
    CModMatrixSlot* m_active[kOutputs] = {};
    int32_t m_activeCount = 0;
    float* m_inputs[kInputs] = {};
    bool m_allStatic = true;
    CPolyModuleT<CModMatrix>* m_owner = nullptr;
};
