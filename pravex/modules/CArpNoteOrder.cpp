/*
 * Turns the held keys or the programmed steps into a flat pattern that GetOutput walks one entry
 * per call. Changes to keys, steps, mode or octaves end in Rebuild, so reading needs no sorting.
 * m_index survives a rebuild while it still fits the new length, so the arpeggio carries on from
 * its place when a key joins.
 */
#include "pravex/modules/CArpNoteOrder.h"

#include <algorithm>

CArpNoteOrder::CArpNoteOrder()
{
    m_random.SetRange(0.f, 1.f);
}

void CArpNoteOrder::AddNote(const UARPSTEP& key)
{
    // Pressing a held key again moves it to the newest place instead of listing it twice.
    RemoveNote(key.note);
    if (m_keyCount == kMaxKeys) {
        std::copy(m_keys + 1, m_keys + kMaxKeys, m_keys);
        --m_keyCount;
    }
    m_keys[m_keyCount++] = key;
    Rebuild();
}

bool CArpNoteOrder::RemoveNote(int note)
{
    for (int i = 0; i < m_keyCount; ++i) {
        if (m_keys[i].note != note)
            continue;
        std::copy(m_keys + i + 1, m_keys + m_keyCount, m_keys + i);
        --m_keyCount;
        Rebuild();
        return true;
    }
    return false;
}

void CArpNoteOrder::SetStep(int i, const UARPSTEP& step)
{
    if (i < 0 || i >= kSteps)
        return;
    m_steps[i] = step;
    Rebuild();
}

void CArpNoteOrder::SetType(int mode)
{
    m_mode = (mode >= 0 && mode < kModeCount) ? mode : int(kUp);
    Rebuild();
}

void CArpNoteOrder::SetOctaves(int n)
{
    m_octaves = std::min(std::max(n, 1), kMaxOctaves);
    Rebuild();
}

void CArpNoteOrder::SetWrap(int w)
{
    m_wrapLength = std::min(std::max(w, 0), kSteps);
    m_wrapOn = m_wrapLength > 0;
    // Only the step patterns have the wrap built into their length; the other modes count it in
    // GetOutput.
    if (m_mode == kStep || m_mode == kChord)
        Rebuild();
}

UARPSTEP CArpNoteOrder::GetLast() const
{
    return m_keyCount > 0 ? m_keys[m_keyCount - 1] : UARPSTEP{};
}

// Writes from index at and returns the next free index, so passes can be chained. Keys 60 and 64
// over two octaves give 60, 64, 72, 76.
int CArpNoteOrder::WriteUp(int at)
{
    for (int o = 0; o < m_octaves; ++o)
        for (int k = 0; k < m_keyCount; ++k) {
            UARPSTEP e = m_sorted[k];
            e.note += 12 * o;
            m_pattern[at++] = e;
        }
    return at;
}

int CArpNoteOrder::WriteDown(int at)
{
    for (int o = m_octaves - 1; o >= 0; --o)
        for (int k = m_keyCount - 1; k >= 0; --k) {
            UARPSTEP e = m_sorted[k];
            e.note += 12 * o;
            m_pattern[at++] = e;
        }
    return at;
}

int CArpNoteOrder::WriteSteps(bool onNewestKey)
{
    const int w = m_wrapLength >= 1 ? m_wrapLength : kSteps;
    // With no key held the base is 0. Velocity comes from the step, not from the key.
    const int base = onNewestKey ? GetLast().note : 0;
    int at = 0;
    for (int o = 0; o < m_octaves; ++o)
        for (int k = 0; k < w; ++k)
            m_pattern[at++] = {m_steps[k].note + base + 12 * o, m_steps[k].velocity,
                               m_steps[k].hold};
    return at;
}

void CArpNoteOrder::Rebuild()
{
    std::copy(m_keys, m_keys + m_keyCount, m_sorted);
    // A stable insertion sort by note: std::stable_sort may allocate a buffer, and this runs on
    // the audio thread for a handful of keys.
    for (int i = 1; i < m_keyCount; ++i) {
        const UARPSTEP key = m_sorted[i];
        int j = i;
        for (; j > 0 && key.note < m_sorted[j - 1].note; --j) m_sorted[j] = m_sorted[j - 1];
        m_sorted[j] = key;
    }
    const int n = m_octaves * m_keyCount;
    int length = 0;
    switch (m_mode) {
    case kDown: length = WriteDown(0); break;
    case kUpDown:
        WriteUp(0);
        // The downward run starts on the last upward entry, which is the same note, and the length
        // leaves out the final bottom note: keys 60, 64, 67 play 60, 64, 67, 64.
        if (n > 0)
            WriteDown(n - 1);
        length = 2 * n - 2;
        break;
    case kUpDown2: length = WriteDown(WriteUp(0)); break;
    case kDownUp:
        WriteDown(0);
        if (n > 0)
            WriteUp(n - 1);
        length = 2 * n - 2;
        break;
    case kDownUp2: length = WriteUp(WriteDown(0)); break;
    case kOrdered:
        for (int o = 0; o < m_octaves; ++o)
            for (int k = 0; k < m_keyCount; ++k) {
                UARPSTEP e = m_keys[k];
                e.note += 12 * o;
                m_pattern[length++] = e;
            }
        break;
    case kStep: length = WriteSteps(true); break;
    case kChord: length = WriteSteps(false); break;
    default: length = WriteUp(0); break;  // Up and Random
    }
    if (length >= 1) {
        m_patternLength = length;
        if (m_index >= length)
            m_index = 0;
    } else {
        // A single key over one octave gives length 0 in the modes without repeated ends, although
        // entry 0 holds that key; length 1 plays it.
        m_patternLength = 1;
        m_index = 0;
    }
}

UARPSTEP CArpNoteOrder::GetOutput()
{
    if (m_mode == kRandom) {
        const float u = m_random.Next();
        // The upper clamp keeps a draw of exactly 1 inside the pattern.
        m_index = std::min(std::max(int(u * float(m_patternLength)), 0), m_patternLength - 1);
    }
    if (m_wrapOn && m_mode != kStep && m_mode != kChord) {
        // A wrap of 3 over four entries plays 0, 1, 2, 0, 1, 2. In Random mode the restart
        // replaces the draw with entry 0.
        if (m_wrapCounter >= m_wrapLength) {
            m_index = 0;
            m_wrapCounter = 0;
        }
        ++m_wrapCounter;
    }
    if (m_index >= m_patternLength)
        m_index = 0;
    return m_pattern[m_index++];
}
