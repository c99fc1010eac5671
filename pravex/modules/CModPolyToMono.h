// Hands one voice's modulation signal to a destination that exists once: of the voices that are
// sounding, the one that became active most recently supplies "Output". The array's instances
// forward every pin event to instance 0, which keeps a log of active voices, selects the voice
// and renders the single output; instances 1..31 never render.
//
// The engine runs instance 0 alone as a single module (CSynthEngine::BindSingle on
// GetInstance(0)): its RenderState renders the forwarded events when there are any, else the
// current state (3: copy of the selected voice's "Input", 2: hold of a constant).
//
// The forwarded list holds 256 records; when it is full a new record overwrites the newest one,
// so nothing is written past it and the latest value is kept. Everything runs on the render
// thread, besides construction and wiring.
#pragma once

#include <cstdint>
#include <vector>

#include "pravex/modules/CPolyModuleT.h"
#include "pravex/shell/CModule.h"
#include "pravex/shell/CNoteLog.h"

// One pin event forwarded to instance 0.
struct P2MEvent {
    int32_t offset;
    state_type state;
    int32_t pinIndex;
    int32_t voice;
    CModule* sender;
    CPin* pin;
    int32_t intValue;
    float floatValue;
    int32_t next;
};

class CModPolyToMono : public CModule {
public:
    enum Pin { kOnOff, kVoiceOnOff, kInput, kOutput };
    static constexpr int kForwardCapacity = 256;

    CModPolyToMono();

    void SetOwner(CPolyModuleT<CModPolyToMono>* owner) { m_owner = owner; }

    void OnPinChanged(CPin* pin) override;
    void QueueEvent(int offset, state_type state, int intValue, float floatValue,
                    int pinIndex) override;
    void Activate() override { PolyActivate(m_owner, this); }
    void Deactivate() override { PolyDeactivate(m_owner, this); }
    bool GetPinProperties(int index, PinProperties* out) override;

    // The engine's entry (instance 0): the forwarded events when there are any, else the
    // render of the current state.
    void RenderState(int start, int frames);
    void ProcessEvents(int start, int frames);
    void ProcessRun(int start, int frames);
    void ProcessHold(int start, int frames);

    int GetForwardedCount() const { return m_forwardCount; }
    int GetCurrentVoice() const { return m_currentVoice; }
    float GetConstant() const { return m_constant; }

private:
    CModPolyToMono* Head();
    void Forward(const P2MEvent& record);
    void RenderCurrent(int start, int frames);
    void ZeroOutput();
    void FollowStatic(float x);
    void FollowDynamic();

    std::vector<P2MEvent> m_forwarded;
    int32_t m_forwardCount = 0;
    int32_t m_forwardHead = 0;
    int32_t m_capacity = kForwardCapacity;
    CNoteLog m_voiceLog;
    float* m_input = nullptr;
    float* m_selected = nullptr;
    float* m_output = nullptr;
    float m_constant = 0.f;
    int32_t m_holdCountdown = 0;
    int32_t m_onOff = 0;
    int32_t m_voiceOnOff = 0;
    int32_t m_currentVoice = -1;
    CPolyModuleT<CModPolyToMono>* m_owner = nullptr;
};
