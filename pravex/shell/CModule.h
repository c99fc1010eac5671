// Base of every module of the synthesizer graph: named pins described by the class's pin table,
// a sorted list of timed pin events with 8 records per input pin, and a processing state that
// chooses the render (0 idle, 2 hold, 3 run; classes add their own numbers).
//
// Construction, Initialize and Connect run while the engine builds its graph; everything else on
// the render thread.
//
// A module class T provides, besides the virtual slots:
//   void RenderState(int start, int frames)   the render for the current processing state
//                                              (a state without a render writes nothing)
//   void ProcessEvents(int start, int frames)  usually ProcessEventsOf(*this, start, frames)
// The engine and the module arrays call both by class, never virtually.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "pravex/shell/CPin.h"
#include "pravex/shell/PinTypes.h"

class CSynthEngine;

class CModule {
public:
    static constexpr int kNameCapacity = 64;
    static constexpr int kEventsPerInput = 8;

    CModule();
    virtual ~CModule();

    CModule(const CModule&) = delete;
    CModule& operator=(const CModule&) = delete;

    // --- virtual slots ---
    // Re-derives the processing state after an input changed.
    virtual void OnPinChanged(CPin* pin) {}
    // Sorted insert: by offset, then by pin index; one record per (offset, pin). Activates first.
    virtual void QueueEvent(int offset, state_type state, int intValue, float floatValue,
                            int pinIndex);
    virtual void Resume() {}
    // Called last by Initialize: sample-rate-dependent set-up.
    virtual void PrepareModule() {}
    virtual void Activate() {}
    virtual void Deactivate() {}
    // A packed MIDI message (status in bits 0-7, data bytes in 8-15 and 16-23) at a frame offset.
    virtual void OnMidiEvent(int offset, uint32_t midiWord) {}
    // Fills the record for pin index and returns true; false past the last pin.
    virtual bool GetPinProperties(int index, PinProperties* out) { return false; }

    // --- set-up (graph build) ---
    void Initialize(CSynthEngine* engine, int id, const char* baseName);
    // Links this module's pin to the target's pin. False (nothing linked) when a name is unknown.
    bool Connect(const char* pinName, CModule* target, const char* targetPinName);
    // Gives every audio output that still reads the engine's shared silent buffer a buffer of its
    // own, so that no render can write into the buffer every unconnected input reads.
    void SeparateUnconnectedOutputs();

    // --- queries ---
    int FindPin(const char* name) const;
    CPin* GetPin(int index) const { return m_pins[size_t(index)].get(); }
    int GetPinCount() const { return m_pinCount; }
    bool DescribePin(int index, PinProperties* out);
    int GetId() const { return m_id; }
    int GetPosition() const { return m_position; }
    void SetPosition(int position) { m_position = position; }
    int GetFrames() const { return m_frames; }
    void SetFrames(int frames) { m_frames = frames; }
    float getSampleRate() const { return m_sampleRate; }
    int getBlockSize() const { return m_blockSize; }
    const char* GetName() const { return m_name; }
    CSynthEngine* GetEngine() const { return m_engine; }
    bool IsActive() const { return m_active; }
    // The active flag alone; the array activation protocol keeps the lists.
    void SetActiveFlag(bool active) { m_active = active; }
    int GetProcessState() const { return m_processState; }
    int GetEventCount() const { return m_eventCount; }
    int GetEventCapacity() const { return m_eventCapacity; }
    bool HasQueuedEvents() const { return m_eventCount > 0; }
    // The queued records in list order (tests, and modules that keep their own stores).
    const PinEvent& GetEventRecord(int recordIndex) const { return m_events[size_t(recordIndex)]; }
    int GetEventHead() const { return m_eventHead; }

    // --- render thread ---
    // Any state other than 0 also activates the module.
    void SetProcessState(int state);
    void ClearEvents()
    {
        m_eventCount = 0;
        m_eventHead = 0;
    }
    // Zeroes blockSize floats of every audio output's buffer.
    void ClearAudioOutputs();
    // Applies every queued event at its offset without rendering (position, pin state and value,
    // OnPinChanged), then empties the list and deactivates. For modules that act through events
    // alone.
    void ApplyQueuedEvents();

    // The render protocol every module class follows: queued events split [start, start+frames)
    // at their offsets; each stretch is rendered with the state's render, each event is applied
    // (pin state and value, then OnPinChanged) at its offset. An event sent for a frame before
    // the slice is applied at its first frame; one for a frame after it stays queued for the
    // slice that holds that frame (the next block's, when it lies past this block). The applied
    // events leave the list and a module left idle with none queued deactivates.
    template <class T>
    static void ProcessEventsOf(T& m, int start, int frames);

    // The frame of the current slice nearest to frame, inside the block: where every read of an
    // input's or output's buffer at a single frame (an event's, a slice's first) is taken, so
    // that it reads a frame this slice has computed.
    int SliceFrame(int frame) const;
    // The sample of buffer at SliceFrame(frame); 0 without a buffer.
    float ReadAt(const float* buffer, int frame) const
    {
        return buffer ? buffer[SliceFrame(frame)] : 0.f;
    }

protected:
    // Applies one record to its pin and calls OnPinChanged.
    void ApplyEvent(const PinEvent& e);
    // Keeps the count records from record on (the list's tail, due after the slice ending at
    // sliceEnd) as the whole list, moved to its first records; when the slice ended the block,
    // their offsets become the next block's.
    void KeepLaterEvents(int record, int count, int sliceEnd);
    // For modules that create pins after Initialize: the pin table gets places entries.
    void ReservePinTable(int places);
    void AdoptPin(int index, std::unique_ptr<CPin> pin);
    void ReserveEvents(int capacity);
    void SetName(const char* baseName, int id);

    int32_t m_id = -1;
    std::vector<std::unique_ptr<CPin>> m_pins;
    int32_t m_pinCount = 0;
    std::vector<PinEvent> m_events;
    std::vector<PinEvent> m_kept;  // scratch of KeepLaterEvents, as large as m_events
    int32_t m_eventCount = 0;
    int32_t m_eventHead = 0;
    int32_t m_processState = kStateIdle;
    int32_t m_frames = 0;
    int32_t m_blockSize = 0;
    float m_sampleRate = 0.f;
    int32_t m_position = 0;
    bool m_active = false;
    int32_t m_eventCapacity = 0;
    char m_name[kNameCapacity] = {};
    CSynthEngine* m_engine = nullptr;
};

template <class T>
void CModule::ProcessEventsOf(T& m, int start, int frames)
{
    const int end = start + std::max(frames, 0);
    int record = m.m_eventHead;
    const int count = m.m_eventCount;
    int applied = 0;
    for (; applied < count; ++applied) {
        const PinEvent e = m.m_events[size_t(record)];
        if (e.offset >= end)
            break;
        const int at = std::max(e.offset, m.m_position);
        const int n = at - m.m_position;
        m.m_frames = n;
        if (n >= 1)
            m.RenderState(m.m_position, n);
        m.m_position = at;
        m.ApplyEvent(e);
        record = e.next;
    }
    const int remaining = end - m.m_position;
    m.m_frames = remaining;
    if (remaining >= 1)
        m.RenderState(m.m_position, remaining);
    if (applied < count) {
        m.KeepLaterEvents(record, count - applied, end);
        // Rendered next slice whatever its state, so that the kept events are applied there.
        m.Activate();
        return;
    }
    m.ClearEvents();
    if (m.m_processState == kStateIdle)
        m.Deactivate();
}
