// Four pass-through channels used as a one-block feedback delay. After LinkThrough every output
// shares the buffer of its input, so readers rendered before the writer see the writer's values
// of the previous block. The state events follow one block late: the engine visits the module
// at both ends of each slice; on alternate visits it captures the events the inputs received in
// the block just ended, then replays them, at their own offsets, on the matching outputs.
//
// LinkThrough runs while the engine builds its graph; everything else on the render thread.
#pragma once

#include <cstdint>
#include <vector>

#include "pravex/modules/CPolyModuleT.h"
#include "pravex/shell/CModule.h"

class CModThru4 : public CModule {
public:
    enum Pin { kInput1, kInput2, kInput3, kInput4, kOutput1, kOutput2, kOutput3, kOutput4 };

    CModThru4() = default;

    void SetOwner(CPolyModuleT<CModThru4>* owner) { m_owner = owner; }

    // Points each output at its input's buffer (call once the inputs are connected).
    void LinkThrough();

    void OnPinChanged(CPin* pin) override;
    void Resume() override;
    void PrepareModule() override;
    void Activate() override { PolyActivate(m_owner, this); }
    void Deactivate() override { PolyDeactivate(m_owner, this); }
    bool GetPinProperties(int index, PinProperties* out) override;

    // --- the capture/replay protocol of the engine ---
    bool GetReplayPhase() const { return m_deliver; }
    void SetReplayPhase(bool deliver) { m_deliver = deliver; }
    // The queued events become the delayed list; the queue is emptied.
    void CaptureEvents();
    bool HasReplayEvents() const { return m_delayedCount > 0; }
    int GetDelayedCount() const { return m_delayedCount; }
    // Delivers the delayed events inside [position, position + frames); later ones are kept for
    // a later call. A complete delivery empties the list and deactivates.
    void ProcessEvents(int start, int frames);
    void RenderState(int, int) {}

private:
    float* m_inputs[4] = {};
    float* m_outputs[4] = {};
    int32_t m_delayedCount = 0;
    std::vector<PinEvent> m_delayed;
    int32_t m_delayedHead = 0;
    bool m_deliver = true;
    CPolyModuleT<CModThru4>* m_owner = nullptr;
};
