#include "pravex/shell/instrument/EventQueue.h"

#include "pravex/shell/programs/CVstProgram.h"

namespace OSTDIG {

CEventQueue::CEventQueue()
{
    for (uint32_t i = 0; i < kRingSize; ++i)
        m_ring[i].sequence.store(i, std::memory_order_relaxed);
}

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
    if (!Push(e))
        Remember(e);
}

bool CEventQueue::Push(const RingEvent& e)
{
    uint32_t pos = m_enqueue.load(std::memory_order_relaxed);
    for (;;) {
        Cell& cell = m_ring[pos % kRingSize];
        const uint32_t seq = cell.sequence.load(std::memory_order_acquire);
        const int32_t diff = int32_t(seq - pos);
        if (diff == 0) {
            if (m_enqueue.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed))
                break;
        } else if (diff < 0) {
            return false;
        } else {
            pos = m_enqueue.load(std::memory_order_relaxed);
        }
    }
    Cell& cell = m_ring[pos % kRingSize];
    cell.event = e;
    cell.sequence.store(pos + 1, std::memory_order_release);
    return true;
}

bool CEventQueue::Pop(RingEvent& e)
{
    const uint32_t pos = m_dequeue.load(std::memory_order_relaxed);
    Cell& cell = m_ring[pos % kRingSize];
    const uint32_t seq = cell.sequence.load(std::memory_order_acquire);
    if (int32_t(seq - (pos + 1)) != 0)
        return false;
    e = cell.event;
    cell.sequence.store(pos + kRingSize, std::memory_order_release);
    m_dequeue.store(pos + 1, std::memory_order_relaxed);
    return true;
}

void CEventQueue::Remember(const RingEvent& e)
{
    // Release order: the render that sees the bit also sees every event pushed before it.
    if (e.type == kMainEventParameter) {
        m_pendingParams[e.data / 64].fetch_or(uint64_t(1) << (e.data % 64), std::memory_order_release);
    } else if (IsNoteOff(e.type, e.data)) {
        const uint32_t note = (e.data >> 8) & 0x7F;
        m_pendingReleases[note / 64].fetch_or(uint64_t(1) << (note % 64), std::memory_order_release);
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
    // before the ring's end, and send them only when everything up to that end was taken.
    uint64_t releases[2];
    for (int w = 0; w < 2; ++w)
        releases[w] = m_pendingReleases[w].exchange(0, std::memory_order_acq_rel);
    for (int w = 0; w < kParamSlots / 64; ++w)
        params[w] = m_pendingParams[w].exchange(0, std::memory_order_acq_rel);
    const uint32_t end = m_enqueue.load(std::memory_order_acquire);

    // Only what is in the ring now (at most its size); later pushes wait for the next render.
    int taken = 0;
    bool complete = true;
    RingEvent e;
    while (m_dequeue.load(std::memory_order_relaxed) != end) {
        if (!Pop(e)) {
            complete = false;  // a producer is still writing this record
            break;
        }
        ++taken;
        if (PoolAdd(e))
            continue;
        if (IsNoteOff(e.type, e.data)) {
            const uint32_t note = (e.data >> 8) & 0x7F;
            m_releases[note / 64] |= uint64_t(1) << (note % 64);
        } else {
            Remember(e);
        }
    }
    m_lastDrained = taken;

    if (complete) {
        AddParameters(params, values, selection);
        m_releases[0] |= releases[0];
        m_releases[1] |= releases[1];
    } else {
        for (int w = 0; w < kParamSlots / 64; ++w)
            if (params[w])
                m_pendingParams[w].fetch_or(params[w], std::memory_order_release);
        for (int w = 0; w < 2; ++w)
            if (releases[w])
                m_pendingReleases[w].fetch_or(releases[w], std::memory_order_release);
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
    const uint32_t end = m_enqueue.load(std::memory_order_acquire);
    RingEvent e;
    while (m_dequeue.load(std::memory_order_relaxed) != end && Pop(e)) {
    }
    for (auto& w : m_pendingParams)
        w.store(0, std::memory_order_relaxed);
    for (auto& w : m_resetParams)
        w.store(0, std::memory_order_relaxed);
    for (auto& w : m_pendingReleases)
        w.store(0, std::memory_order_relaxed);
    m_releases[0] = m_releases[1] = 0;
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
    while (m_inRender.load(std::memory_order_seq_cst))
        std::this_thread::yield();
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
