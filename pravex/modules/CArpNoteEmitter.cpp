/*
 * Holds the notes of one arpeggiator step and sends their note-ons at the trigger and their
 * note-offs at the release. The order per step is AddNote, TriggerNotes, ReleaseNotes; AddNoteNow
 * joins a step that is already playing. m_idle is set by a release and survives a rest with hold,
 * which turns the next trigger and release into no-ops and leaves tied notes sounding.
 */
#include "pravex/modules/CArpNoteEmitter.h"

#include <algorithm>

#include "pravex/shell/CSynthEngine.h"

uint32_t CArpNoteEmitter::NoteWord(int note, int velocity)
{
    const uint32_t n = uint32_t(std::min(std::max(note, 0), 127));
    const uint32_t v = uint32_t(std::min(std::max(velocity, 0), 127));
    // Note 60 at velocity 100 gives 0x643C90: the note-on status in the low byte, then note, then
    // velocity.
    return (n << 8) + (v << 16) + 0x90u;
}

void CArpNoteEmitter::Send(int offset, int note, int velocity)
{
    if (m_engine)
        m_engine->SendToVoiceManager(offset, NoteWord(note, velocity));
}

void CArpNoteEmitter::AddNote(int note, int velocity, bool hold)
{
    if (velocity < 1) {
        // A rest without hold leaves idle with nothing added, so TriggerNotes can drop the tie and
        // ReleaseNotes can end the sounding notes.
        if (!hold)
            m_idle = false;
        return;
    }
    m_idle = false;
    if (m_pendingCount == kCapacity) {
        std::copy(m_pending + 1, m_pending + kCapacity, m_pending);
        --m_pendingCount;
    }
    m_pending[m_pendingCount++] = {note, velocity, hold};
}

void CArpNoteEmitter::AddNoteNow(int note, int velocity, bool hold, int offset)
{
    if (velocity < 1) {
        if (!hold)
            m_idle = false;
        return;
    }
    m_idle = false;
    // A full buffer refuses the new note here: pending notes may already be on, and pushing one
    // out would lose its note-off.
    if (m_pendingCount >= kCapacity)
        return;
    m_pending[m_pendingCount++] = {note, velocity, hold};
    Send(offset, note, velocity);
}

void CArpNoteEmitter::TriggerNotes(int offset)
{
    if (m_idle)
        return;
    if (m_pendingCount == 0) {
        m_tie = false;
        return;
    }
    for (int i = 0; i < m_pendingCount; ++i)
        if (m_pending[i].velocity > 0)
            Send(offset, m_pending[i].note, m_pending[i].velocity);
    m_tie = m_pending[0].hold;
}

void CArpNoteEmitter::ReleaseNotes(int offset)
{
    if (m_idle)
        return;
    for (int i = 0; i < m_soundingCount; ++i) {
        bool keep = false;
        // A tied note that is pending again stays on: sounding 60 with 60 and 64 pending sends no
        // note-off.
        if (m_tie)
            for (int k = 0; k < m_pendingCount && !keep; ++k)
                keep = m_pending[k].note == m_sounding[i].note;
        if (!keep)
            Send(offset, m_sounding[i].note, 0);
    }
    if (!m_tie) {
        for (int i = 0; i < m_pendingCount; ++i)
            Send(offset, m_pending[i].note, 0);
        m_soundingCount = 0;
    } else {
        std::copy(m_pending, m_pending + m_pendingCount, m_sounding);
        m_soundingCount = m_pendingCount;
    }
    m_pendingCount = 0;
    m_idle = true;
}

void CArpNoteEmitter::ReleaseAll(int offset)
{
    for (int i = 0; i < m_soundingCount; ++i)
        Send(offset, m_sounding[i].note, 0);
    for (int i = 0; i < m_pendingCount; ++i)
        Send(offset, m_pending[i].note, 0);
    m_soundingCount = 0;
    m_pendingCount = 0;
    m_tie = false;
    m_idle = true;
}
