/*
 * Gathers the pin events of the voice instances into one ordered list on the head instance and
 * replays them while rendering a single output. QueueEvent, on the instance that received the
 * event, wakes the head and hands it a record, which Forward sorts into the list. ProcessEvents on
 * the head renders up to each event, applies it to the sender's pin and lets OnPinChanged choose
 * the source voice, then empties the list. The output is either a copy of that voice's buffer or a
 * constant written for one block.
 */
#include "pravex/modules/CModPolyToMono.h"

#include <algorithm>

// The list gets its full size here, so Forward needs no allocation while rendering. Records fill
// slots 0 to m_forwardCount - 1; their order lies in the next links alone.
CModPolyToMono::CModPolyToMono() : m_forwarded(size_t(kForwardCapacity), P2MEvent{}) {}

bool CModPolyToMono::GetPinProperties(int index, PinProperties* out)
{
    switch (index) {
    case kOnOff: *out = {&m_onOff, kPinInput, kPinInt, "OnOff", 0, 0}; return true;
    case kVoiceOnOff: *out = {&m_voiceOnOff, kPinInput, kPinInt, "VoiceOnOff", 0, 0}; return true;
    case kInput: *out = {&m_input, kPinInput, kPinAudio, "Input", 0, 0}; return true;
    case kOutput: *out = {&m_output, kPinOutput, kPinAudio, "Output", 0, 0}; return true;
    default: return false;
    }
}

CModPolyToMono* CModPolyToMono::Head()
{
    return m_owner && m_owner->GetCount() > 0 ? m_owner->GetInstance(0) : this;
}

void CModPolyToMono::QueueEvent(int offset, state_type state, int intValue, float floatValue,
                                int pinIndex)
{
    if (pinIndex < 0 || pinIndex >= m_pinCount || pinIndex == kOutput)
        return;  // events addressed to the output, or to no pin, are discarded
    CModPolyToMono* head = Head();
    head->Activate();
    head->Forward({offset, state, pinIndex, m_id, this, GetPin(pinIndex), intValue, floatValue, -1});
}

void CModPolyToMono::Forward(const P2MEvent& r)
{
    // A record of the same offset and pin takes the new values in place.
    int record = m_forwardHead;
    for (int k = 0; k < m_forwardCount; ++k) {
        P2MEvent& e = m_forwarded[size_t(record)];
        // Offset and pin fix a record's place in the order, so new values can go in without
        // relinking.
        if (e.offset == r.offset && e.pin == r.pin) {
            const int next = e.next;
            e = r;
            e.next = next;
            return;
        }
        record = e.next;
    }

    if (m_forwardCount >= m_capacity) {
        // Full: the record added last is unlinked and takes the new event.
        const int slot = m_forwardCount - 1;
        int prev = -1;
        record = m_forwardHead;
        for (int k = 0; k < m_forwardCount; ++k) {
            const int next = m_forwarded[size_t(record)].next;
            if (record == slot) {
                if (prev < 0)
                    m_forwardHead = next;
                else
                    m_forwarded[size_t(prev)].next = next;
                break;
            }
            prev = record;
            record = next;
        }
        --m_forwardCount;
    }

    // After every record of an earlier offset, and of the same offset with a pin index not
    // above the new one.
    const int slot = m_forwardCount;
    int after = -1;
    record = m_forwardHead;
    for (int k = 0; k < m_forwardCount; ++k) {
        const P2MEvent& e = m_forwarded[size_t(record)];
        // Pin order matters at equal offsets: VoiceOnOff is replayed before Input, so a voice that
        // starts and changes its input on the same frame is already selected. Events for the same
        // pin index from several voices keep their arrival order.
        if (e.offset > r.offset || (e.offset == r.offset && e.pinIndex > r.pinIndex))
            break;
        after = record;
        record = e.next;
    }
    P2MEvent& n = m_forwarded[size_t(slot)];
    n = r;
    if (after < 0) {
        n.next = m_forwardCount > 0 ? m_forwardHead : -1;
        m_forwardHead = slot;
    } else {
        n.next = m_forwarded[size_t(after)].next;
        m_forwarded[size_t(after)].next = slot;
    }
    ++m_forwardCount;
}

void CModPolyToMono::RenderState(int start, int frames)
{
    if (m_forwardCount > 0)
        ProcessEvents(start, frames);
    else
        RenderCurrent(start, frames);
}

void CModPolyToMono::RenderCurrent(int start, int frames)
{
    if (m_processState == kStateRun)
        ProcessRun(start, frames);
    else if (m_processState == kStateHold)
        ProcessHold(start, frames);
}

void CModPolyToMono::ProcessEvents(int start, int frames)
{
    // A forwarded event outside the slice is applied at the slice's nearest end.
    const int end = start + std::max(frames, 0);
    int record = m_forwardHead;
    const int count = m_forwardCount;
    for (int k = 0; k < count && record >= 0; ++k) {
        const P2MEvent r = m_forwarded[size_t(record)];
        record = r.next;
        // The position never moves back. In a slice of 64 frames from 0, an event at 16 lets
        // frames 0 to 15 render under the old state and 16 to 63 under the new one.
        const int at = std::clamp(r.offset, m_position, std::max(end, m_position));
        const int n = at - m_position;
        m_frames = n;
        if (n >= 1)
            RenderCurrent(m_position, n);
        m_position = at;
        r.sender->SetPosition(at);
        r.pin->SetState(r.state);
        if (r.pin->GetDataType() == kPinInt)
            r.pin->SetIntValue(r.intValue);
        OnPinChanged(r.pin);
    }
    const int remaining = end - m_position;
    m_frames = remaining;
    if (remaining >= 1)
        RenderCurrent(m_position, remaining);
    m_forwardCount = 0;
    m_forwardHead = 0;
    // QueueEvent woke the head; if the events left it in the idle state, it is put back to sleep.
    if (m_processState == kStateIdle)
        Deactivate();
}

void CModPolyToMono::ProcessRun(int start, int frames)
{
    if (!m_selected)
        return;
    for (int i = start; i < start + frames; ++i)
        m_output[i] = m_selected[i];
}

void CModPolyToMono::ProcessHold(int start, int frames)
{
    if (m_holdCountdown > 0) {
        const int k = std::min(static_cast<int>(m_holdCountdown), frames);
        m_holdCountdown -= k;
        for (int i = start; i < start + k; ++i)
            m_output[i] = m_constant;
        return;
    }
    m_processState = kStateIdle;
    Deactivate();
}

void CModPolyToMono::ZeroOutput()
{
    CPin* out = GetPin(kOutput);
    // Both tests are needed: m_constant may still be 0 from earlier while the output has since
    // turned dynamic.
    if (m_constant == 0.f && out->GetState() == StateStatic)
        return;
    m_constant = 0.f;
    m_holdCountdown = m_blockSize;
    SetProcessState(kStateHold);
    out->SendState(m_position, StateStatic);
}

void CModPolyToMono::FollowStatic(float x)
{
    // Set before the early return so that a woken head has a state to run; if its countdown is
    // spent, the next ProcessHold idles it.
    SetProcessState(kStateHold);
    CPin* out = GetPin(kOutput);
    if (x == m_constant && out->GetState() == StateStatic)
        return;
    m_constant = x;
    m_holdCountdown = m_blockSize;
    out->SendState(m_position, StateStatic);
}

void CModPolyToMono::FollowDynamic()
{
    SetProcessState(kStateRun);
    CPin* out = GetPin(kOutput);
    if (out->GetState() != StateDynamic)
        out->SendState(m_position, StateDynamic);
}

void CModPolyToMono::OnPinChanged(CPin* pin)
{
    const int index = pin->GetIndex();
    const int voice = pin->GetModule()->GetId();
    if (index == kOnOff) {
        if (m_onOff == 0)
            ZeroOutput();
        return;
    }
    if (index == kVoiceOnOff) {
        if (pin->GetIntValue() < 1)
            m_voiceLog.RemoveNote(voice);
        else
            m_voiceLog.AddNote(voice, 0);
        if (m_voiceLog.GetCount() == 0) {
            ZeroOutput();
            return;
        }
        // Voice ids serve both as notes in the log and as instance indices. If voices 2 and 5
        // start and 5 ends, the last entry is 2 again, which takes the output back.
        CNoteLog::Entry last;
        m_voiceLog.GetLast(&last);
        if (!m_owner || last.note < 0 || last.note >= m_owner->GetCount())
            return;
        CPin* input = m_owner->GetInstance(last.note)->GetPin(kInput);
        // The selection is updated even while OnOff is 0, so Input events of the right voice are
        // followed once it is on.
        m_currentVoice = last.note;
        m_selected = input->GetBuffer();
        if (m_onOff == 0)
            return;
        if (input->GetState() != StateStatic)
            FollowDynamic();
        else
            FollowStatic(input->getValue());
        return;
    }
    if (index == kInput && m_onOff != 0 && voice == m_currentVoice) {
        if (pin->GetState() == StateStatic)
            FollowStatic(pin->getValue());
        else
            FollowDynamic();
    }
}
