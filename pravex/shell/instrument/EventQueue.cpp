#include "pravex/shell/instrument/EventQueue.h"

#include "platform/WaitPause.h"
#include "pravex/shell/programs/CVstProgram.h"

namespace OSTDIG {

CEventQueue::CEventQueue() = default;

bool CEventQueue::IsNoteOff(int32_t type, uint32_t data)
{
    if (type != kMainEventMidi)
        return false;
    const uint32_t status = data & 0xF0;
    return status == 0x80 || (status == 0x90 && ((data >> 16) & 0x7F) == 0);
}

void CEventQueue::AddEvent(int32_t time, int32_t type, uint32_t data, float value, uint32_t selection)
{
    if (time < 0 || !IsOpen())
        return;
    if (type == kMainEventMidi) {
        if ((data & 0x80) == 0)
            return;
        data = (data & 0xFF) | (data & 0x7F00) | (data & 0x7F0000);
        selection = 0;
    } else if (type == kMainEventParameter) {
        if (data >= uint32_t(kNumParams))
            return;
    } else {
        return;
    }
    const RingEvent e{time, type, data, value, selection};
    if (IsNoteOff(type, data))
        m_ring.pushRelease(e, int((data >> 8) & 0x7F), uint32_t(time));
    else if (m_ring.push(e) == Ring::Push::Full)
        Remember(e);
}

void CEventQueue::Remember(const RingEvent& e)
{
    // Release order: the render that sees the bit also sees every event pushed before it.
    if (e.type == kMainEventParameter) {
        m_pendingParams[e.data / 64].fetch_or(uint64_t(1) << (e.data % 64), std::memory_order_release);
    } else {
        m_dropped.fetch_add(1, std::memory_order_relaxed);
    }
}

bool CEventQueue::PoolAdd(const RingEvent& e)
{
    int prev = -1;
    int cur = m_head;
    for (int i = 0; i < m_count; ++i) {
        MainEvent& q = m_pool[cur];
        if (q.time == e.time && q.type == e.type && q.data == e.data) {
            // A change of an earlier selection than the one listed (made on another thread
            // before it, pushed after it) does not replace it.
            if (int32_t(e.selection - q.selection) >= 0) {
                q.value = e.value;
                q.selection = e.selection;
            }
            return true;
        }
        if (e.time < q.time) {
            if (m_count >= kPoolRecords)
                return false;
            m_pool[m_count] = MainEvent{e.time, e.value, e.data, e.type, cur, e.selection};
            if (prev < 0)
                m_head = m_count;
            else
                m_pool[prev].next = m_count;
            ++m_count;
            return true;
        }
        prev = cur;
        cur = q.next;
    }
    if (m_count >= kPoolRecords)
        return false;
    m_pool[m_count] = MainEvent{e.time, e.value, e.data, e.type, 0, e.selection};
    if (m_count == 0)
        m_head = 0;
    else
        m_pool[prev].next = m_count;
    ++m_count;
    return true;
}

void CEventQueue::AddParameters(uint64_t (&bits)[kParamSlots / 64], const float* values,
                                uint32_t selection)
{
    for (int w = 0; w < kParamSlots / 64; ++w) {
        while (bits[w]) {
            const int bit = __builtin_ctzll(bits[w]);
            bits[w] &= bits[w] - 1;
            const uint32_t index = uint32_t(w * 64 + bit);
            const RingEvent e{0, kMainEventParameter, index, values ? LoadValue(values[index]) : 0.f,
                              selection};
            if (!PoolAdd(e))
                Remember(e);
        }
    }
}

void CEventQueue::Drain(const float* values, uint32_t selection)
{
    // A reset's values come first: every event in the ring arrived after the reset.
    uint64_t params[kParamSlots / 64];
    for (int w = 0; w < kParamSlots / 64; ++w)
        params[w] = m_resetParams[w].exchange(0, std::memory_order_acquire);
    AddParameters(params, values, selection);

    // What was remembered up to now follows events that are in the ring by now: take the bits
    // before the ring's end, and add them only when everything up to that end was taken.
    for (int w = 0; w < kParamSlots / 64; ++w)
        params[w] = m_pendingParams[w].exchange(0, std::memory_order_acq_rel);
    const uint64_t end = m_ring.end();

    // Only what is in the ring now (at most its size), and the note-offs kept at their places
    // among it, as far as the pool has room; the rest waits for the next render.
    const uint64_t start = m_ring.position();
    const uint64_t waiting = end - start;
    const int room = kPoolRecords - m_count;
    const int eventRoom = waiting < uint64_t(room) ? int(waiting) : room;
    m_lastDrained = m_ring.drain(
        eventRoom, room - eventRoom,
        [&](const RingEvent& e, uint64_t) {
            if (!PoolAdd(e))
                Remember(e);
        },
        [&](int note, uint32_t time, uint64_t place) {
            // One that stands for several of its note's has the time of the latest of them. One
            // that an earlier render was due to take (every event before it went there) is late:
            // it goes first, its time belonging to that render, so that it ends no note struck
            // after it at an earlier time.
            const int32_t at = place <= start ? 0 : int32_t(time);
            PoolAdd(RingEvent{at, kMainEventMidi, 0x80u + uint32_t(note) * 256u, 0.f, 0});
        });

    if (m_ring.position() >= end) {
        AddParameters(params, values, selection);
    } else {
        for (int w = 0; w < kParamSlots / 64; ++w)
            if (params[w])
                m_pendingParams[w].fetch_or(params[w], std::memory_order_release);
    }
}

void CEventQueue::InitEventQueue()
{
    ClearEvents();
    m_blockSize = kMaxBlockSize;
    m_blockPosition = 0;
    m_inRender.store(false, std::memory_order_relaxed);
    Unmute();
}

void CEventQueue::ClearEvents()
{
    m_ring.clear();
    // The note-offs kept until now go too.
    m_ring.drain(0, Ring::kMaxReleases, [](const RingEvent&, uint64_t) {}, [](int, uint32_t, uint64_t) {});
    for (auto& w : m_pendingParams)
        w.store(0, std::memory_order_relaxed);
    for (auto& w : m_resetParams)
        w.store(0, std::memory_order_relaxed);
    m_count = 0;
    m_head = 0;
}

void CEventQueue::QueueAllParameters()
{
    for (int w = 0; w < kParamSlots / 64; ++w) {
        const int first = w * 64;
        const int n = kNumParams - first;
        const uint64_t bits = n >= 64 ? ~uint64_t(0) : n > 0 ? (uint64_t(1) << n) - 1 : 0;
        m_resetParams[w].fetch_or(bits, std::memory_order_release);
    }
}

void CEventQueue::SetBlockSize(int frames)
{
    m_blockSize = frames < 1 ? 1 : frames > kMaxBlockSize ? kMaxBlockSize : frames;
    m_blockPosition = 0;
}

void CEventQueue::Mute()
{
    m_muted.store(true, std::memory_order_seq_cst);
    platform::WaitPause pause;
    while (m_inRender.load(std::memory_order_seq_cst))
        pause();
}

bool CEventQueue::BeginRender()
{
    m_inRender.store(true, std::memory_order_seq_cst);
    if (m_muted.load(std::memory_order_seq_cst)) {
        m_inRender.store(false, std::memory_order_release);
        return false;
    }
    return true;
}

}  // namespace OSTDIG
