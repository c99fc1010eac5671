// The block's note list and its pending releases (audio thread).
#include "sarn/plugin/NoteQueue.h"

#include <algorithm>

namespace sarn {

NoteQueue::Push NoteQueue::push(int32_t offset, int32_t mask, uint8_t status, uint8_t note, uint8_t velocity,
                                int room, Source source)
{
    note &= 0x7F;
    offset = std::max(offset, 0);
    room = std::clamp(room, 0, kCapacity);
    const bool release = status == 0x80 || velocity == 0;
    if (release && m_bHold) {
        hold(note, mask, kNoFrame);
        return Push::Pending;
    }
    if (m_nCount >= room) {
        if (!release)
            return Push::Dropped;
        hold(note, mask, offset);
        return Push::Pending;
    }
    m_entries[m_nCount++] = Entry{offset, mask, status, note, velocity, source};
    return Push::Queued;
}

void NoteQueue::hold(uint8_t note, int32_t mask, int32_t frame)
{
    if (!m_pending.has(note))
        for (PendingRelease& c : m_release[note])
            c.active = false;
    PendingRelease* r = nullptr;
    for (PendingRelease& c : m_release[note])
        if (!c.active) {
            r = &c;
            break;
        }
    if (r) {
        *r = PendingRelease{kFramePassed, 0, 0, 0, false, true, m_nSerial++};
    } else {
        // No room for one more: it joins the key's latest, which then waits for both.
        r = &m_release[note][0];
        for (PendingRelease& c : m_release[note])
            if (static_cast<int32_t>(c.serial - r->serial) > 0)
                r = &c;
    }
    // It comes after everything queued now and after every note-on of the key that has played.
    r->mask |= mask;
    r->sounding = 0;
    r->ahead = static_cast<int16_t>(m_nCount);
    if (frame != kNoFrame)
        r->frame = std::max(r->frame, frame);
    else if (m_nRenderLeft > 0)
        r->frame = std::max(r->frame, m_nRenderLeft - 1);
    else
        r->atRenderEnd = true;
    m_pending.add(note);
}

template <class F>
void NoteQueue::forEachRelease(F&& f)
{
    m_pending.forEach([&](int k) {
        for (int i = 0; i < kReleasesPerKey; ++i)
            if (m_release[k][i].active)
                f(k, i, m_release[k][i]);
    });
}

void NoteQueue::beginRender(int n)
{
    m_nRenderLeft = std::max(n, 0);
    forEachRelease([&](int, int, PendingRelease& r) {
        if (r.atRenderEnd)
            r.frame = std::max(r.frame, m_nRenderLeft - 1);
        r.atRenderEnd = false;
    });
}

int NoteQueue::plan(int n)
{
    const int count = m_nCount;
    int played = 0;
    // Each entry before n plays at its own frame: ordered by frame, then source, then arrival
    // (an insertion sort: stable, allocation-free, and quick on entries that mostly come in order).
    auto before = [&](int a, int b) {
        const Entry& x = m_entries[a];
        const Entry& y = m_entries[b];
        return x.offset != y.offset ? x.offset < y.offset : x.source < y.source;
    };
    for (int q = 0; q < count; ++q) {
        if (m_entries[q].offset >= n) {
            m_frame[q] = kKept;
            continue;
        }
        m_frame[q] = m_entries[q].offset;
        int i = played++;
        for (; i > 0 && before(q, m_order[i - 1]); --i)
            m_order[i] = m_order[i - 1];
        m_order[i] = static_cast<int16_t>(q);
    }
    int kept = 0;
    int32_t ready = -1;
    for (int q = 0; q < count; ++q) {
        m_keptBefore[q] = static_cast<int16_t>(kept);
        m_readyAt[q] = ready;
        if (m_frame[q] == kKept) {
            ++kept;
            ready = kNever;
        } else if (ready != kNever) {
            ready = std::max(ready, m_frame[q]);
        }
    }
    m_keptBefore[count] = static_cast<int16_t>(kept);
    m_readyAt[count] = ready;
    return played;
}

int NoteQueue::dueReleases(int n)
{
    int due = 0;
    forEachRelease([&](int k, int slot, const PendingRelease& r) {
        const int ahead = std::clamp<int>(r.ahead, 0, m_nCount);
        const int32_t ready = m_readyAt[ahead];
        if (ready == kNever || r.frame >= n)
            return;
        const int32_t at = (r.frame != kFramePassed && ready <= r.frame) ? r.frame : n - 1;
        DueRelease d{at, static_cast<int16_t>(ahead), static_cast<uint8_t>(k), static_cast<uint8_t>(slot)};
        // By frame, then the ones with fewer entries ahead (they may go before an entry that the
        // others must wait for), then by key.
        int i = due++;
        for (; i > 0 && (m_due[i - 1].frame > d.frame || (m_due[i - 1].frame == d.frame && m_due[i - 1].ahead > d.ahead));
             --i)
            m_due[i] = m_due[i - 1];
        m_due[i] = d;
    });
    return due;
}

void NoteQueue::apply(int q, Player& player)
{
    const Entry& e = m_entries[q];
    const int velocity = e.status == 0x80 ? 0 : (e.velocity & 0x7F);
    if (m_pending.has(e.note)) {
        // A note-on of the key after a pending release keeps its voices from that release; a
        // note-off of the key releases them.
        for (PendingRelease& r : m_release[e.note]) {
            if (!r.active)
                continue;
            if (velocity == 0)
                r.sounding &= ~e.mask;
            else if (q >= r.ahead)
                r.sounding |= e.mask;
        }
    }
    if (velocity == 0)
        player.noteOff(e.note, e.mask);
    else
        player.noteOn(e.note, velocity, e.mask);
}

void NoteQueue::play(int n, Player& player)
{
    const int count = m_nCount;
    const int played = plan(n);
    const int due = dueReleases(n);
    int d = 0;
    // The releases due before entry q (at frame `frame`) go out: those on an earlier frame, and
    // on the same frame those that came before q.
    auto releaseBefore = [&](int32_t frame, int q) {
        for (; d < due && (m_due[d].frame < frame || (m_due[d].frame == frame && q >= m_due[d].ahead)); ++d) {
            const int note = m_due[d].note;
            PendingRelease& r = m_release[note][m_due[d].slot];
            r.active = false;
            bool any = false;
            for (const PendingRelease& other : m_release[note])
                any = any || other.active;
            if (!any)
                m_pending.remove(note);
            player.renderTo(m_due[d].frame);
            if (r.sounding == 0)
                player.noteOff(note, r.mask);
            else if (const int32_t voices = r.mask & ~r.sounding; voices != 0)
                player.noteOff(note, voices);
        }
    };
    for (int k = 0; k < played; ++k) {
        const int q = m_order[k];
        releaseBefore(m_frame[q], q);
        player.renderTo(m_frame[q]);
        apply(q, player);
    }
    releaseBefore(kNever, kCapacity);

    // The entries kept move to the front in their order; the releases still pending count the
    // kept entries ahead of them and their frames from the next sub-block.
    int kept = 0;
    for (int q = 0; q < count; ++q)
        if (m_frame[q] == kKept) {
            Entry e = m_entries[q];
            e.offset -= n;
            m_entries[kept++] = e;
        }
    m_nCount = kept;
    forEachRelease([&](int, int, PendingRelease& r) {
        r.ahead = m_keptBefore[std::clamp<int>(r.ahead, 0, count)];
        r.frame = r.frame >= n ? r.frame - n : kFramePassed;
    });
    m_nRenderLeft = std::max(m_nRenderLeft - n, 0);
}

} // namespace sarn
