/*
 * Builds a module's pin table, links pins and keeps a sorted list of timed pin events. Initialize
 * probes the pin descriptions, creates the pins and sizes the event store, so Connect and
 * QueueEvent have to come after it. QueueEvent inserts into a list linked by record index; the
 * events are later handed one by one to ApplyEvent, and KeepLaterEvents packs those due after the
 * slice for a later one. The used records stay at the front of the store, which QueueEvent relies
 * on.
 */
#include "pravex/shell/CModule.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "pravex/shell/CSynthEngine.h"

CModule::CModule() = default;

CModule::~CModule() = default;

void CModule::SetName(const char* baseName, int id)
{
    snprintf(m_name, sizeof m_name, "%s %d", baseName ? baseName : "", id);
}

void CModule::Initialize(CSynthEngine* engine, int id, const char* baseName)
{
    m_engine = engine;
    m_blockSize = engine->getBlockSize();
    m_sampleRate = engine->getSampleRate();
    m_id = id;
    SetName(baseName, id);

    // A first pass only counts the pins, so the table is sized once. The record is cleared before
    // each call, so a field one pin leaves unset does not carry over from the pin before.
    int count = 0;
    PinProperties props{};
    while (GetPinProperties(count, &props)) {
        ++count;
        props = PinProperties{};
    }
    m_pins.clear();
    m_pins.resize(size_t(count));
    m_pinCount = count;
    int inputs = 0;
    for (int i = 0; i < count; ++i) {
        auto pin = std::make_unique<CPin>(this, m_blockSize);
        props = PinProperties{};
        GetPinProperties(i, &props);
        props.index = i;
        pin->Setup(&props);
        if (props.direction == kPinInput)
            ++inputs;
        m_pins[size_t(i)] = std::move(pin);
    }
    // A module with 3 inputs gets 24 records; QueueEvent works within them and never grows the
    // store.
    ReserveEvents(kEventsPerInput * inputs);
    for (auto& pin : m_pins)
        pin->SetBuffer(engine->GetSharedBuffer());
    PrepareModule();
}

void CModule::ReserveEvents(int capacity)
{
    m_eventCapacity = capacity;
    m_events.assign(size_t(std::max(capacity, 0)), PinEvent{});
    m_kept.assign(m_events.size(), PinEvent{});
    ClearEvents();
}

void CModule::ReservePinTable(int places)
{
    m_pins.resize(size_t(places));
}

void CModule::AdoptPin(int index, std::unique_ptr<CPin> pin)
{
    m_pins[size_t(index)] = std::move(pin);
}

bool CModule::Connect(const char* pinName, CModule* target, const char* targetPinName)
{
    const int source = FindPin(pinName);
    const int dest = target ? target->FindPin(targetPinName) : -1;
    if (source < 0 || dest < 0)
        return false;
    GetPin(source)->AddLink(target->GetPin(dest));
    return true;
}

void CModule::SeparateUnconnectedOutputs()
{
    const float* shared = m_engine ? m_engine->GetSharedBuffer() : nullptr;
    for (auto& pin : m_pins) {
        if (pin && pin->GetDataType() == kPinAudio && pin->GetDirection() == kPinOutput &&
            !pin->OwnsBuffer() && (pin->GetBuffer() == shared || pin->GetBuffer() == nullptr))
            pin->AllocBuffer(true);
    }
}

int CModule::FindPin(const char* name) const
{
    if (!name)
        return -1;
    for (size_t i = 0; i < m_pins.size(); ++i) {
        const CPin* pin = m_pins[i].get();
        if (pin && std::strcmp(pin->GetName(), name) == 0)
            return int(i);
    }
    return -1;
}

bool CModule::DescribePin(int index, PinProperties* out)
{
    *out = PinProperties{};
    return GetPinProperties(index, out);
}

// Going idle does not deactivate the module here; ProcessEventsOf does that once no event is left.
void CModule::SetProcessState(int state)
{
    m_processState = state;
    if (state != kStateIdle)
        Activate();
}

void CModule::QueueEvent(int offset, state_type state, int intValue, float floatValue,
                         int pinIndex)
{
    Activate();
    CPin* pin = (pinIndex >= 0 && size_t(pinIndex) < m_pins.size()) ? m_pins[size_t(pinIndex)].get()
                                                                      : nullptr;
    if (!pin || m_eventCapacity <= 0)
        return;

    // A record of the same (offset, pin) takes the new values in place.
    int record = m_eventHead;
    for (int k = 0; k < m_eventCount; ++k) {
        PinEvent& e = m_events[size_t(record)];
        if (e.offset == offset && e.pinIndex == pinIndex) {
            e.state = state;
            e.pin = pin;
            e.intValue = intValue;
            e.floatValue = floatValue;
            return;
        }
        record = e.next;
    }

    int slot;
    // The count is also the index of the next free record, since the used records fill the front
    // of the store without gaps.
    if (m_eventCount < m_eventCapacity) {
        slot = m_eventCount++;
    } else {
        // Full: the record added last takes the new event, so nothing is written past the
        // capacity and the latest value is kept. Unlink it before linking it at its new place.
        slot = m_eventCount - 1;
        int prev = -1;
        record = m_eventHead;
        for (int k = 0; k < m_eventCount; ++k) {
            const int next = m_events[size_t(record)].next;
            if (record == slot) {
                if (prev < 0)
                    m_eventHead = next;
                else
                    m_events[size_t(prev)].next = next;
                break;
            }
            prev = record;
            record = next;
        }
    }
    const int linked = m_eventCount - 1;  // records in the list besides the new one

    // The new record goes before the first record with a larger offset, or with the same offset
    // and a larger pin index.
    int prev = -1;
    int before = -1;
    record = m_eventHead;
    // With events at (10, pin 0) and (20, pin 1), a new (10, pin 2) stops at the second record and
    // is linked between the two. When no record is larger, before stays -1 and the event goes
    // last.
    for (int k = 0; k < linked; ++k) {
        const PinEvent& e = m_events[size_t(record)];
        if (offset < e.offset || (offset == e.offset && pinIndex < e.pinIndex)) {
            before = record;
            break;
        }
        prev = record;
        record = e.next;
    }

    PinEvent& ne = m_events[size_t(slot)];
    ne.offset = offset;
    ne.state = state;
    ne.pinIndex = pinIndex;
    ne.pin = pin;
    ne.intValue = intValue;
    ne.floatValue = floatValue;
    ne.next = before;
    if (prev < 0)
        m_eventHead = slot;
    else
        m_events[size_t(prev)].next = slot;
}

// State and value are set before OnPinChanged, so the handler sees the pin as it is from this
// offset on. A pin that is neither int nor float takes only the state.
void CModule::ApplyEvent(const PinEvent& e)
{
    CPin* pin = e.pin;
    if (!pin)
        return;
    pin->SetState(e.state);
    if (pin->GetDataType() == kPinInt)
        pin->SetIntValue(e.intValue);
    else if (pin->GetDataType() == kPinFloat)
        pin->SetFloatValue(e.floatValue);
    OnPinChanged(pin);
}

// The slice's end is exclusive, hence the - 1: in a block of 64 with a slice from 16 to 32, frame
// 40 gives 31 and frame 5 gives 16. The lower limits keep the bounds of each clamp in order, even
// for an empty slice or a block size of 0.
int CModule::SliceFrame(int frame) const
{
    const int last = std::max(m_blockSize, 1) - 1;
    const int first = m_engine ? std::clamp(m_engine->SliceStart(), 0, last) : 0;
    const int end = m_engine ? std::clamp(m_engine->SliceEnd() - 1, first, last) : last;
    return std::clamp(frame, first, end);
}

// Records are copied through m_kept because list order can differ from storage order, and packing
// in place could overwrite a record not yet read.
void CModule::KeepLaterEvents(int record, int count, int sliceEnd)
{
    const int n = std::min({count, m_eventCount, int(m_kept.size())});
    // Offsets move only when the slice ends the block: with 64 frames, offset 70 becomes 6 for the
    // next block, while a slice ending at 32 leaves it at 70.
    const int shift = sliceEnd >= m_blockSize ? m_blockSize : 0;
    for (int k = 0; k < n; ++k) {
        PinEvent e = m_events[size_t(record)];
        record = e.next;
        e.offset = std::max(e.offset - shift, 0);
        e.next = k + 1 < n ? k + 1 : -1;
        m_kept[size_t(k)] = e;
    }
    std::copy(m_kept.begin(), m_kept.begin() + n, m_events.begin());
    m_eventCount = n;
    m_eventHead = 0;
}

void CModule::ClearAudioOutputs()
{
    for (auto& pin : m_pins) {
        if (pin && pin->GetDirection() == kPinOutput && pin->GetDataType() == kPinAudio &&
            pin->GetBuffer())
            std::fill_n(pin->GetBuffer(), m_blockSize, 0.f);
    }
}

void CModule::ApplyQueuedEvents()
{
    int record = m_eventHead;
    const int count = m_eventCount;
    for (int k = 0; k < count; ++k) {
        const PinEvent e = m_events[size_t(record)];
        // Set before the event is applied, because a handler may read m_position, as FoldInput
        // does when it sends the output's state.
        m_position = e.offset;
        ApplyEvent(e);
        record = e.next;
    }
    ClearEvents();
    Deactivate();
}
