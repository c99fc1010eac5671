// The instrument's event queue and render slicing.
//
// Producers on any thread (host MIDI, host and editor parameter changes, the editor's keyboard)
// push events into a bounded lock-free ring and never wait. At the start of each render the
// render thread moves them, in arrival order, into a pool of records linked in time order,
// merging repeated (time, type, data) events into one that keeps the last value (of parameter
// changes, the last of the latest program selection). A render takes only what was in the ring
// when it began (later pushes wait for the next render), so a producer that never stops cannot
// hold it. The render is then cut into slices that end at engine-block boundaries (blocks of
// B <= 128 frames that run across host buffers), and each event is delivered before the slice
// that holds its frame, at its offset inside the engine block.
//
// The pool holds the ring's 512 events besides one change per parameter, so the values a reset
// re-sends (queued at frame 0 ahead of everything, without taking room in the ring) never crowd
// out MIDI.
//
// Nothing is lost silently when the ring is full: a parameter change is remembered by index and
// delivered at frame 0 of a later render with the program's value; a note-off keeps the place in
// the ring it would have taken and its time, and the drain adds it to the pool between the
// events that arrived before it and those after it, as if the ring had had room (a re-strike of
// its note pushed after it is never ended by it), as a note-off of channel 1; one that stands
// for several of its note's (see platform::EventRing) has the place and time of the latest. One
// that an earlier render was due to take (its pool had no more room) goes first, at frame 0.
// Anything else is dropped and counted. A drain adds no more to the pool than it holds, the rest
// waiting in the ring for the next render.
//
// Reset and clean-up exclude the render through Mute(), which waits out a render in flight.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/EventRing.h"
#include "pravex/shell/MainEvent.h"

namespace OSTDIG {

class CEventQueue {
public:
    static constexpr int kPoolSize = 512;
    static constexpr int kRingSize = 512;
    static constexpr int kMaxBlockSize = 128;
    static constexpr int kParamSlots = 256;
    // The pool's records: the ring's events and one change per parameter.
    static constexpr int kPoolRecords = kPoolSize + kParamSlots;

    CEventQueue();

    // ---- any thread ----
    // Queues one event; ignored while the queue is closed (before the first initialisation and
    // after clean-up) and for negative times. MIDI words keep their status byte (without bit 7
    // the event is ignored) and the data bytes masked to 7 bits. A parameter change carries the
    // number of the program selection its value belongs to; of two changes that merge, the one
    // of the later selection is kept.
    void AddEvent(int32_t time, int32_t type, uint32_t data, float value, uint32_t selection = 0);
    void SetOpen(bool open) { m_open.store(open, std::memory_order_release); }
    bool IsOpen() const { return m_open.load(std::memory_order_acquire); }
    uint32_t DroppedEvents() const { return m_dropped.load(std::memory_order_relaxed); }

    // ---- host thread, with the render excluded ----
    // B = 128, empty queue, block position 0, running.
    void InitEventQueue();
    // Empties pool, ring and the remembered events (what the ring held when it was called).
    void ClearEvents();
    // Queues every parameter's change at frame 0 of the next render, ahead of the events that
    // arrive after this call, with the values the render is given. Takes no room in the ring.
    void QueueAllParameters();
    void SetBlockSize(int frames);
    int GetBlockSize() const { return m_blockSize; }
    int GetBlockPosition() const { return m_blockPosition; }
    // Mutes the render and waits until no render is in flight; renders then write silence and
    // leave the queue alone.
    void Mute();
    void Unmute() { m_muted.store(false, std::memory_order_seq_cst); }
    bool IsMuted() const { return m_muted.load(std::memory_order_relaxed); }

    // ---- render thread ----
    // True when the render may run (not muted); the caller then renders and calls EndRender.
    bool BeginRender();
    void EndRender() { m_inRender.store(false, std::memory_order_release); }
    // Moves the events that are in the ring when it begins, and the remembered ones, into the
    // pool; `values` gives the parameter values of remembered and reset parameter changes, which
    // belong to program selection `selection`.
    void Drain(const float* values, uint32_t selection = 0);
    // Events the last Drain took from the ring.
    int LastDrained() const { return m_lastDrained; }
    int PoolCount() const { return m_count; }
    const MainEvent& PoolEvent(int index) const { return m_pool[index]; }
    int PoolHead() const { return m_head; }

    // Renders n frames: delivers the pooled events through engine.ProcessEvent(event, offset),
    // runs engine.Process(position, frames) per slice and copies the engine's output frames (or
    // zeros without outputs) into left and right. A render of 0 frames leaves the queue as it
    // is; otherwise the pool is empty afterwards.
    template <class Engine>
    void RenderSlices(Engine& engine, const float* engineLeft, const float* engineRight,
                      float* left, float* right, int n);

private:
    struct RingEvent {
        int32_t time;
        int32_t type;
        uint32_t data;
        float value;
        uint32_t selection;
    };
    // Keys of the kept note-offs: the notes.
    using Ring = platform::EventRing<RingEvent, 128>;

    // The pool's merge and time order; false when a new record does not fit.
    bool PoolAdd(const RingEvent& e);
    // A change that found no room, for a later render; anything else is counted as dropped.
    void Remember(const RingEvent& e);
    // Adds the parameters of `bits` at frame 0; those that do not fit are remembered.
    void AddParameters(uint64_t (&bits)[kParamSlots / 64], const float* values, uint32_t selection);
    static bool IsNoteOff(int32_t type, uint32_t data);

    Ring m_ring{platform::RingCells<kRingSize>{}};
    std::atomic<uint64_t> m_pendingParams[kParamSlots / 64] = {};
    std::atomic<uint64_t> m_resetParams[kParamSlots / 64] = {};
    std::atomic<uint32_t> m_dropped{0};
    std::atomic<bool> m_open{false};
    std::atomic<bool> m_muted{false};
    std::atomic<bool> m_inRender{false};

    // Render-thread state (also touched by the host thread while the render is excluded).
    MainEvent m_pool[kPoolRecords];
    int32_t m_count = 0;
    int32_t m_head = 0;
    int32_t m_lastDrained = 0;
    int32_t m_blockSize = kMaxBlockSize;
    int32_t m_blockPosition = 0;
};

template <class Engine>
void CEventQueue::RenderSlices(Engine& engine, const float* engineLeft, const float* engineRight,
                               float* left, float* right, int n)
{
    if (n <= 0)
        return;
    int done = 0;
    int remaining = n;
    int room = m_blockSize - m_blockPosition;
    int pending = m_count;
    int cursor = m_head;
    while (remaining > 0) {
        const int len = remaining < room ? remaining : room;
        const int sliceEnd = done + len;
        while (pending > 0) {
            MainEvent& e = m_pool[cursor];
            int32_t time = e.time;
            // An event past the end is delivered on the last frame when it is the frame count
            // itself or a note-off (so that no note is left hanging); others are dropped.
            if (time >= n) {
                if (time != n && !IsNoteOff(e.type, e.data)) {
                    --pending;
                    cursor = e.next;
                    continue;
                }
                time = n - 1;
            }
            if (time >= sliceEnd)
                break;
            MainEvent delivered = e;
            delivered.time = time;
            engine.ProcessEvent(&delivered, time - done + m_blockPosition);
            --pending;
            cursor = e.next;
        }
        engine.Process(m_blockPosition, len);
        for (int i = 0; i < len; ++i) {
            left[done + i] = engineLeft ? engineLeft[m_blockPosition + i] : 0.f;
            right[done + i] = engineRight ? engineRight[m_blockPosition + i] : 0.f;
        }
        m_blockPosition = (m_blockPosition + len) % m_blockSize;
        remaining -= len;
        done = sliceEnd;
        room = m_blockSize;
    }
    m_count = 0;
    m_head = 0;
}

}  // namespace OSTDIG
