#pragma once

#include "sarn/plugin/ImplementerConstants.h"

#include <atomic>
#include <cstdint>

namespace sarn {

// A set of MIDI notes 0..127, one bit each.
class NoteSet {
public:
    void add(int note) { m_bits[(note >> 6) & 1] |= uint64_t(1) << (note & 63); }
    void remove(int note) { m_bits[(note >> 6) & 1] &= ~(uint64_t(1) << (note & 63)); }
    bool has(int note) const { return (m_bits[(note >> 6) & 1] >> (note & 63)) & 1; }
    bool empty() const { return !m_bits[0] && !m_bits[1]; }
    // Calls f(note) for each note in the set, lowest first.
    template <class F>
    void forEach(F&& f) const
    {
        for (int h = 0; h < 2; ++h)
            for (uint64_t bits = m_bits[h]; bits; bits &= bits - 1)
                f(h * 64 + __builtin_ctzll(bits));
    }
    NoteSet& operator|=(const NoteSet& o)
    {
        m_bits[0] |= o.m_bits[0];
        m_bits[1] |= o.m_bits[1];
        return *this;
    }

private:
    uint64_t m_bits[2] = {};
};

// The sample-stamped note list of a block (audio thread only): entries of the host's MIDI, the
// editor's keyboard and the arpeggiator, each at a frame counted from the start of the sub-block
// about to be rendered. Every entry plays at its own frame; on a shared frame the host's go first,
// then the keyboard's, then the arpeggiator's, each in the order they came. An entry at or beyond
// the sub-block stays for the next one and holds back none of the others.
//
// A release that finds the list full becomes a pending release of its key: it goes out after every
// entry that came before it and never before its own frame, at that frame when those entries have
// all been applied by then, else on the last frame of the first sub-block that has applied them
// all (so a note is lengthened, never cut). A release without a frame of its own counts as on the
// last frame of its render. It ends only the note-ons of its key that came before it: the voices
// of a later note-on of the key that plays first stay until that note's own release. A key keeps
// up to kReleasesPerKey pending releases, each with its own frame; one more joins the key's latest
// (it waits for both frames and everything before it, and releases the voices of both).
class NoteQueue {
public:
    // Entries of the host's MIDI and the keyboard, and in all, with the arpeggiator's own room.
    static constexpr int kHostCapacity = 256;
    static constexpr int kCapacity = kHostCapacity + kArpQueueReserve;
    static constexpr int32_t kNoFrame = -1;
    static constexpr int kReleasesPerKey = 4;

    // Who queued an entry; on a shared frame the entries play in this order.
    enum Source : uint8_t { kHost, kKeyboard, kArpeggiator };
    struct Entry {
        int32_t offset;
        int32_t mask;
        uint8_t status, note, velocity;
        Source source;
    };
    enum class Push { Queued, Pending, Dropped };

    // What the walk of a sub-block drives: renders up to a frame, then plays a note there.
    class Player {
    public:
        virtual void renderTo(int frame) = 0;
        virtual void noteOn(int note, int velocity, int32_t mask) = 0;
        virtual void noteOff(int note, int32_t mask) = 0;

    protected:
        ~Player() = default;
    };

    // While one is alive, every release pushed becomes a pending release without a frame.
    class HeldReleases {
    public:
        explicit HeldReleases(NoteQueue& q) : m_queue(q) { m_queue.m_bHold = true; }
        ~HeldReleases() { m_queue.m_bHold = false; }
        HeldReleases(const HeldReleases&) = delete;
        HeldReleases& operator=(const HeldReleases&) = delete;

    private:
        NoteQueue& m_queue;
    };

    // Appends an entry while fewer than `room` are queued (kHostCapacity for the host and the
    // keyboard, kCapacity for the arpeggiator). A release that does not fit becomes pending; any
    // other note that does not fit is dropped.
    Push push(int32_t offset, int32_t mask, uint8_t status, uint8_t note, uint8_t velocity, int room,
              Source source = kHost);
    // A render of n frames begins: releases without a frame that came before it take its last frame.
    void beginRender(int n);
    void endRender() { m_nRenderLeft = 0; }
    // Plays a sub-block of n frames: the entries before n at their frames, and the pending
    // releases that are due. Keeps the entries at or beyond n for the next sub-block, n frames
    // earlier.
    void play(int n, Player& player);

private:
    struct PendingRelease {
        int32_t frame;    // kFramePassed once its frame has gone by
        int32_t mask;     // the unison voices it releases
        int32_t sounding; // voices of the key that later note-ons play now: left alone
        int16_t ahead;    // the entries at the queue's front that came before it
        bool atRenderEnd; // no frame of its own: the last frame of the next render
        bool active;
        uint32_t serial;  // the order in which the key's releases came
    };
    struct DueRelease {
        int32_t frame;
        int16_t ahead;
        uint8_t note, slot;
    };
    static constexpr int32_t kFramePassed = -1;
    static constexpr int32_t kKept = -1;
    static constexpr int32_t kNever = INT32_MAX;

    void hold(uint8_t note, int32_t mask, int32_t frame);
    // Calls f(key, slot, release) for every pending release.
    template <class F>
    void forEachRelease(F&& f);
    // Plans the order of the entries that play in a sub-block of n frames (their frames; kKept
    // for those that stay); returns how many play.
    int plan(int n);
    // The pending releases due in a sub-block of n frames, by frame; returns how many.
    int dueReleases(int n);
    void apply(int q, Player& player);

    Entry m_entries[kCapacity] = {};
    int m_nCount = 0;
    bool m_bHold = false;
    uint32_t m_nSerial = 0;
    // Frames from the start of the sub-block being played to the end of its render (0 outside one).
    int m_nRenderLeft = 0;
    // The keys with a pending release, and each key's releases in the order they came.
    NoteSet m_pending;
    PendingRelease m_release[128][kReleasesPerKey] = {};
    // One sub-block's plan: each entry's frame, the order they play in, the entries kept ahead of
    // each queue position, and the frame by which all entries ahead of it have been applied.
    int32_t m_frame[kCapacity] = {};
    int16_t m_order[kCapacity] = {};
    int16_t m_keptBefore[kCapacity + 1] = {};
    int32_t m_readyAt[kCapacity + 1] = {};
    DueRelease m_due[128 * kReleasesPerKey] = {};
};

} // namespace sarn
