/*
 * Keeps the entries packed in m_entries[0..m_count), so every removal shifts or compacts what
 * follows and the order stays oldest to newest.
 */
#include "pravex/shell/CNoteLog.h"

void CNoteLog::RemoveAt(int i)
{
    for (int k = i; k + 1 < m_count; ++k)
        m_entries[k] = m_entries[k + 1];
    --m_count;
}

void CNoteLog::AddNote(int note, int velocity)
{
    RemoveNote(note);
    // Tested after the removal, so replaying a note that is already in a full log drops no other
    // note.
    if (m_count >= kCapacity)
        RemoveAt(0);
    m_entries[m_count++] = Entry{note, velocity, true};
}

bool CNoteLog::RemoveNote(int note)
{
    for (int i = 0; i < m_count; ++i) {
        if (m_entries[i].note == note) {
            RemoveAt(i);
            return true;
        }
    }
    return false;
}

void CNoteLog::SetHeld(int note, bool held)
{
    for (int i = 0; i < m_count; ++i) {
        if (m_entries[i].note == note) {
            m_entries[i].held = held;
            return;
        }
    }
}

void CNoteLog::RemoveReleased()
{
    // kept never passes i, so the copy works in place: held flags 1, 0, 1 leave old entries 0 and
    // 2 and a count of 2.
    int kept = 0;
    for (int i = 0; i < m_count; ++i)
        if (m_entries[i].held)
            m_entries[kept++] = m_entries[i];
    m_count = kept;
}
