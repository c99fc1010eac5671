// A bounded lock-free ring that carries events from any number of threads to one consumer (an
// instrument's render), and the releases that found it full.
//
// Each cell carries a sequence number: a producer claims the next place by moving the write
// position on, writes its event and then marks the cell filled; the consumer takes cells in place
// order and marks each free for the producer one lap later. Producers never wait; a push that
// finds the ring full writes nothing and says so. A place is an event's arrival number: what lies
// at lower places arrived before it.
//
// A release (a note-off) must never be lost, so a release that finds the ring full is kept as a
// record of its key, the place it would have taken and a 32-bit datum of the instrument's own
// (its frame, say). The consumer's drain hands it over between the events at places below that
// place and the event at it: after what arrived before it, before anything that arrived after it
// (a re-strike of its key included). Each key has room for kRecordsPerKey records, so a key's
// releases keep their own places and data; one that finds them all in use joins the key's
// overflow record, which carries the place of the latest release it stands for and the largest
// of their data (the latest frame: a product's datum is a time) and is handed over there: the notes it ends are held longer, never cut, and a note-on that
// arrived after the latest of them is not among them.
//
// A drain that begins after a release was kept sees its record: the keep's update of the
// earliest waiting place and the drain's exchange of it are both read-modify-write operations
// on one variable, so one of them is ordered after the other, and either the drain's scan sees
// the record or the keep puts its place back for the next look.
//
// A ring has at least two cells, given at compile time (RingCells<N>): with one cell a lap
// and a place cannot be told apart.
//
// Threads: push() and pushRelease() on any thread; everything else on the consumer's thread (or
// with the consumer excluded). Nothing allocates after construction. A producer that finds a
// key's overflow record held (by another producer merging into it, or by the drain taking it,
// each for a few instructions) tries again.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace platform {

// The number of cells of a ring, as a type.
template <uint32_t N>
struct RingCells {
    static_assert(N >= 2, "an event ring needs at least two cells");
    static constexpr uint32_t value = N;
};

template <class Event, int Keys = 128>
class EventRing {
public:
    static constexpr int kRecordsPerKey = 4;
    // Releases the consumer can be handed at one place at most.
    static constexpr int kMaxReleases = Keys * (kRecordsPerKey + 1);
    enum class Push { Queued, Kept, Full };

    template <uint32_t N>
    explicit EventRing(RingCells<N>) : m_capacity(RingCells<N>::value), m_cells(new Cell[m_capacity])
    {
        for (uint32_t i = 0; i < m_capacity; ++i)
            m_cells[i].sequence.store(i, std::memory_order_relaxed);
    }
    EventRing(const EventRing&) = delete;
    EventRing& operator=(const EventRing&) = delete;

    // ---- any thread ----
    // Queues `event`; Full (nothing written) when the ring has no free cell. `place` receives the
    // place it took, or would have taken.
    Push push(const Event& event, uint64_t* place = nullptr)
    {
        uint64_t pos = m_enqueue.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = m_cells[pos % m_capacity];
            const uint64_t seq = cell.sequence.load(std::memory_order_acquire);
            if (seq == pos) {
                if (m_enqueue.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed))
                    break;
            } else if (seq < pos) {
                // The cell still holds the event of one lap before.
                if (place)
                    *place = pos;
                return Push::Full;
            } else {
                pos = m_enqueue.load(std::memory_order_relaxed);
            }
        }
        Cell& cell = m_cells[pos % m_capacity];
        cell.event = event;
        cell.sequence.store(pos + 1, std::memory_order_release);
        if (place)
            *place = pos;
        return Push::Queued;
    }
    // Queues a release of `key` (0 <= key < Keys); when the ring is full, keeps it as a record
    // at the place it would have taken, with `data` (Kept).
    Push pushRelease(const Event& event, int key, uint32_t data)
    {
        uint64_t place = 0;
        if (push(event, &place) == Push::Queued)
            return Push::Queued;
        keep(key, place, data);
        return Push::Kept;
    }

    // ---- consumer ----
    // Hands over, in place order, the events the ring held when the drain began to
    // onEvent(const Event&, uint64_t place), at most `mostEvents` of them, and the release records
    // at their places to onRelease(int key, uint32_t data, uint64_t place[, bool several]), at
    // most `mostReleases` of them (`several`: a key's overflow record, which stands for one or
    // more releases: its place is the latest's, its datum the largest); the rest wait for the next
    // drain (a release not handed over yet still goes out before the event at its place).
    // Returns the events taken.
    template <class OnEvent, class OnRelease>
    int drain(int mostEvents, int mostReleases, OnEvent&& onEvent, OnRelease&& onRelease)
    {
        const uint64_t stop = m_enqueue.load(std::memory_order_acquire);
        int taken = 0, released = 0;
        for (;;) {
            // The cell is read before the records: a release that its producer kept before it
            // wrote this cell is then seen, and goes out ahead of the event here.
            const bool ready = m_dequeue < stop && taken < mostEvents && filled(m_dequeue);
            released += takeReleases(m_dequeue, onRelease, mostReleases - released);
            if (!ready || (released >= mostReleases && m_earliest.load(std::memory_order_acquire) <= m_dequeue))
                break;  // the end, the most asked for, or a producer still writing this cell
            Event event{};
            const uint64_t place = m_dequeue;
            pop(event);
            onEvent(static_cast<const Event&>(event), place);
            ++taken;
        }
        return taken;
    }
    // Drops the events the ring holds now; release records stay (each still ends the notes that
    // arrived before it).
    void clear()
    {
        const uint64_t stop = m_enqueue.load(std::memory_order_acquire);
        Event event{};
        while (m_dequeue < stop && pop(event)) {
        }
    }
    // The place of the next event taken, and the place the next push takes.
    uint64_t position() const { return m_dequeue; }
    uint64_t end() const { return m_enqueue.load(std::memory_order_acquire); }
    uint32_t capacity() const { return m_capacity; }
    // Whether a release record waits.
    bool hasKeptReleases() const { return m_earliest.load(std::memory_order_acquire) != kNone; }

private:
    static constexpr uint64_t kNone = UINT64_MAX;
    static constexpr uint64_t kFree = 0, kBusy = 1;  // a record's state; else its place + 2

    struct Cell {
        std::atomic<uint64_t> sequence{0};
        Event event{};
    };
    struct Record {
        std::atomic<uint64_t> state{kFree};
        std::atomic<uint32_t> data{0};
    };
    struct KeyRecords {
        Record record[kRecordsPerKey];
        // The releases beyond the records: their latest place + 2 and largest datum; kBusy while a
        // producer merges into it or the drain takes it.
        Record overflow;
    };

    bool filled(uint64_t place) const
    {
        return m_cells[place % m_capacity].sequence.load(std::memory_order_acquire) == place + 1;
    }
    bool pop(Event& event)
    {
        if (!filled(m_dequeue))
            return false;
        Cell& cell = m_cells[m_dequeue % m_capacity];
        event = cell.event;
        cell.sequence.store(m_dequeue + m_capacity, std::memory_order_release);
        ++m_dequeue;
        return true;
    }

    // Lowers `value` to `to` when it is higher; always a read-modify-write, so that it is ordered
    // with the drain's exchange of the mark whatever the value it finds.
    static void lower(std::atomic<uint64_t>& value, uint64_t to)
    {
        uint64_t seen = value.load(std::memory_order_relaxed);
        while (!value.compare_exchange_weak(seen, to < seen ? to : seen, std::memory_order_acq_rel)) {
        }
    }

    void keep(int key, uint64_t place, uint32_t data)
    {
        if (key < 0 || key >= Keys)
            return;
        KeyRecords& k = m_keys[key];
        uint64_t at = place;
        for (bool stored = false; !stored;) {
            for (Record& r : k.record) {
                uint64_t expected = kFree;
                if (r.state.compare_exchange_strong(expected, kBusy, std::memory_order_acquire)) {
                    r.data.store(data, std::memory_order_relaxed);
                    r.state.store(place + 2, std::memory_order_release);
                    stored = true;
                    break;
                }
            }
            if (stored)
                break;
            // Merged into the overflow record, which then stands for the latest of its releases.
            uint64_t seen = k.overflow.state.load(std::memory_order_acquire);
            if (seen == kBusy ||
                !k.overflow.state.compare_exchange_strong(seen, kBusy, std::memory_order_acquire))
                continue;
            // It keeps the latest place and the largest datum (the latest frame) of its
            // releases: a note struck before one of them at a later frame than the latest
            // arrival's is still ended, never left sounding.
            uint32_t datum = data;
            if (seen >= 2) {
                if (seen - 2 > place)
                    at = seen - 2;
                datum = std::max(datum, k.overflow.data.load(std::memory_order_relaxed));
            }
            k.overflow.data.store(datum, std::memory_order_relaxed);
            k.overflow.state.store(at + 2, std::memory_order_release);
            stored = true;
        }
        // Published last: the drain that sees this sees the record.
        lower(m_earliest, at);
    }

    template <class OnRelease>
    static void hand(OnRelease& onRelease, int key, uint32_t data, uint64_t place, bool several)
    {
        if constexpr (std::is_invocable_v<OnRelease&, int, uint32_t, uint64_t, bool>)
            onRelease(key, data, place, several);
        else
            onRelease(key, data, place);
    }

    // Hands over at most `budget` of the records at or before place `through`; returns how many.
    template <class OnRelease>
    int takeReleases(uint64_t through, OnRelease& onRelease, int budget)
    {
        if (budget <= 0 || m_earliest.load(std::memory_order_acquire) > through)
            return 0;
        // Records made visible from here on lower the mark again themselves.
        m_earliest.exchange(kNone, std::memory_order_seq_cst);
        uint64_t left = kNone;  // the earliest place of a record not handed over
        int handed = 0;
        auto keepMark = [&](uint64_t place) { left = place < left ? place : left; };
        for (int key = 0; key < Keys; ++key) {
            KeyRecords& k = m_keys[key];
            for (Record& r : k.record) {
                const uint64_t state = r.state.load(std::memory_order_acquire);
                if (state < 2)
                    continue;
                if (state - 2 > through || handed >= budget) {
                    keepMark(state - 2);
                    continue;
                }
                const uint32_t data = r.data.load(std::memory_order_relaxed);
                r.state.store(kFree, std::memory_order_release);
                hand(onRelease, key, data, state - 2, false);
                ++handed;
            }
            // Held while it is read: a producer merging into it meanwhile would change its datum.
            uint64_t state = k.overflow.state.load(std::memory_order_acquire);
            while (state >= 2 && state - 2 <= through && handed < budget &&
                   !k.overflow.state.compare_exchange_weak(state, kBusy, std::memory_order_acquire)) {
            }
            if (state >= 2 && state - 2 <= through && handed < budget) {
                const uint32_t data = k.overflow.data.load(std::memory_order_relaxed);
                k.overflow.state.store(kFree, std::memory_order_release);
                hand(onRelease, key, data, state - 2, true);
                ++handed;
            } else if (state >= 2) {
                keepMark(state - 2);
            }
        }
        if (left != kNone)
            lower(m_earliest, left);
        return handed;
    }

    const uint32_t m_capacity;
    std::unique_ptr<Cell[]> m_cells;
    std::atomic<uint64_t> m_enqueue{0};
    KeyRecords m_keys[Keys];
    // The earliest place of a release record, kNone when there is none.
    std::atomic<uint64_t> m_earliest{kNone};
    // Consumer: the place of the next event taken.
    uint64_t m_dequeue = 0;
};

}  // namespace platform
