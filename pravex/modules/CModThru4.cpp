/*
 * Forwards state events from four inputs to their paired outputs one block late, while LinkThrough
 * makes each pair share one buffer so that no audio is copied. CaptureEvents moves the queued
 * records into m_delayed, and ProcessEvents later walks that chain and sends each state on through
 * OnPinChanged. PrepareModule must size m_delayed first, since the capture copies no more records
 * than fit in it.
 */
#include "pravex/modules/CModThru4.h"

#include <algorithm>

bool CModThru4::GetPinProperties(int index, PinProperties* out)
{
    static const char* const kNames[] = {"Input1",  "Input2",  "Input3",  "Input4",
                                         "Output1", "Output2", "Output3", "Output4"};
    if (index >= kInput1 && index <= kInput4) {
        *out = {&m_inputs[index], kPinInput, kPinAudio, kNames[index], 0, 0};
        return true;
    }
    if (index >= kOutput1 && index <= kOutput4) {
        *out = {&m_outputs[index - kOutput1], kPinOutput, kPinAudio, kNames[index], 0, 0};
        return true;
    }
    return false;
}

void CModThru4::PrepareModule()
{
    // Sized here so that CaptureEvents can copy without allocating; a negative capacity counts as
    // zero.
    m_delayed.assign(size_t(std::max(m_eventCapacity, 0)), PinEvent{});
    m_deliver = true;
    m_delayedCount = 0;
    m_delayedHead = 0;
}

void CModThru4::Resume()
{
    m_deliver = true;
    m_delayedCount = 0;
    m_delayedHead = 0;
}

void CModThru4::LinkThrough()
{
    for (int i = 0; i < 4; ++i) {
        CPin* out = GetPin(kOutput1 + i);
        out->AllocBuffer(false);
        out->SetBuffer(GetPin(kInput1 + i)->GetBuffer());
    }
}

void CModThru4::OnPinChanged(CPin* pin)
{
    const int index = pin->GetIndex();
    // The outputs start at index 4, so Input2 (1) sends to Output2 (5).
    if (index >= kInput1 && index <= kInput4)
        GetPin(index + kOutput1)->SendState(m_position, pin->GetState());
}

void CModThru4::CaptureEvents()
{
    // The records keep their chain indices, so the whole store is copied.
    const size_t n = std::min(m_delayed.size(), m_events.size());
    std::copy(m_events.begin(), m_events.begin() + std::ptrdiff_t(n), m_delayed.begin());
    m_delayedCount = std::min(m_eventCount, int32_t(n));
    // Records link to each other by index, so the old head still starts the chain in the copy.
    // Count and head are read before ClearEvents empties the queue.
    m_delayedHead = m_eventHead;
    ClearEvents();
}

void CModThru4::ProcessEvents(int start, int frames)
{
    int remaining = frames;
    int record = m_delayedHead;
    for (int k = 0; k < m_delayedCount; ++k) {
        if (record < 0 || size_t(record) >= m_delayed.size())
            break;
        const PinEvent e = m_delayed[size_t(record)];
        record = e.next;
        const int n = e.offset - m_position;
        if (n < 0)
            continue;  // delivered in an earlier slice
        // From position 0 with 64 frames, a record at 10 is delivered and leaves 54; for one at
        // 70, n is 60, so the walk stops with the list intact.
        if (n > remaining)
            return;  // later: kept for the next call
        m_position = e.offset;
        remaining -= n;
        if (e.pinIndex >= kInput1 && e.pinIndex <= kInput4) {
            CPin* pin = GetPin(e.pinIndex);
            pin->SetState(e.state);
            OnPinChanged(pin);
        }
    }
    (void)start;
    m_frames = remaining;
    m_delayedCount = 0;
    m_delayedHead = 0;
    Deactivate();
}
