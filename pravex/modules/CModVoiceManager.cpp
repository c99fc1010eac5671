/*
 * Moves voice numbers between the free, held and released lists and queues the matching pitch,
 * velocity, gate and kill events on each voice's note module. OnMidiEvent decodes a word and picks
 * the polyphonic or the mono pair of handlers; both share the lists, the voice records and the
 * last pitch and velocity, from which a slide starts. Resume must run before the first note,
 * because the constructor leaves the free list empty. SetPolyphony and SetMonoMode trim the lists
 * so that the note handlers find them within the limit.
 */
#include "pravex/modules/CModVoiceManager.h"

#include <algorithm>

void CModVoiceManager::VoiceList::Remove(int v)
{
    for (int i = 0; i < m_count; ++i) {
        if (m_entries[size_t(i)] != v)
            continue;
        // Closing the gap by shifting keeps the order, on which taking the oldest voice at index 0
        // relies.
        for (int k = i; k < m_count - 1; ++k)
            m_entries[size_t(k)] = m_entries[size_t(k) + 1];
        --m_count;
        return;
    }
}

void CModVoiceManager::VoiceList::Append(int v)
{
    // A voice already in the list moves to the end instead of appearing twice. The store has one
    // slot more than the capacity, so with 32 voices the test below drops only a 33rd entry.
    Remove(v);
    if (m_count + 1 >= int32_t(m_entries.size()))
        return;
    m_entries[size_t(m_count++)] = v;
}

bool CModVoiceManager::VoiceList::Contains(int v) const
{
    for (int i = 0; i < m_count; ++i)
        if (m_entries[size_t(i)] == v)
            return true;
    return false;
}

// The limit starts at half the pool, 16 of 32, which leaves voices free to start notes while
// killed ones fade.
CModVoiceManager::CModVoiceManager(int voices)
    : m_held(std::max(voices, 1)),
      m_free(std::max(voices, 1)),
      m_released(std::max(voices, 1)),
      m_limit(std::max(voices, 1) / 2),
      m_voices(std::max(voices, 1)),
      m_records(size_t(std::max(voices, 1)))
{
    m_noteLog.Reset();
}

void CModVoiceManager::BindNoteModules(CPolyModuleT<CModVoiceNote>* notes)
{
    m_notes = notes;
    // The names stand in the order of NotePin, which indexes m_pins. The indices found on the
    // first module are used for all of them.
    static const char* const kNames[kNotePinCount] = {
        "VelocityFloat", "PitchFloat", "GateFloat", "KillFloat", "Slide", "LastPitch", "LastVelo"};
    CModule* first = (notes && notes->GetCount() > 0) ? notes->GetModule(0) : nullptr;
    for (int i = 0; i < kNotePinCount; ++i)
        m_pins[i] = first ? first->FindPin(kNames[i]) : -1;
}

void CModVoiceManager::Resume()
{
    m_held.Clear();
    m_free.Clear();
    m_released.Clear();
    m_noteLog.Reset();
    m_lastPitch = 0.f;
    m_lastVelocity = 0.f;
    for (int v = 0; v < m_voices; ++v) {
        m_free.Append(v);
        ClearRecord(v);
    }
    m_fresh = true;
}

void CModVoiceManager::QueueFloat(int v, NotePin pin, int offset, float value)
{
    if (m_notes && v >= 0 && v < m_notes->GetCount())
        m_notes->GetModule(v)->QueueEvent(offset, StateStatic, 0, value, m_pins[pin]);
}

void CModVoiceManager::QueueInt(int v, NotePin pin, int offset, int value)
{
    if (m_notes && v >= 0 && v < m_notes->GetCount())
        m_notes->GetModule(v)->QueueEvent(offset, StateStatic, value, 0.f, m_pins[pin]);
}

void CModVoiceManager::SetGateSync(int offset, int value)
{
    // The gate sync is shared by all voices and goes out through instance 0 alone.
    if (m_notes && m_notes->GetCount() > 0)
        m_notes->GetInstance(0)->SetGateSyncMono(offset, value);
}

void CModVoiceManager::OnMidiEvent(int offset, uint32_t word)
{
    if (m_limit == 0)
        return;
    const uint32_t status = word & 0xF0u;
    if (status != 0x80u && status != 0x90u)
        return;
    // The low byte is the status, then come note and velocity: 0x643C90 is note 60 on at velocity
    // 100. A note-on with velocity 0 counts as a note-off.
    const int note = int((word >> 8) & 0xFFu);
    const int velocity = int((word >> 16) & 0xFFu);
    const bool on = status == 0x90u && velocity > 0;
    if (m_monoMode == 1) {
        if (on)
            MonoNoteOn(offset, note, velocity);
        else
            MonoNoteOff(offset, note);
    } else if (on) {
        NoteOn(offset, note, velocity);
    } else {
        NoteOff(offset, note);
    }
}

int CModVoiceManager::SlideFor(bool someHeld) const
{
    if (m_portaMode == 0)
        return someHeld ? 1 : 0;
    // The first note after Resume has no earlier pitch to slide from.
    if (m_portaMode == 1)
        return m_fresh ? 0 : 1;
    return 1;
}

void CModVoiceManager::StartVoice(int v, int t, int note, int velocity, int slide)
{
    m_held.Append(v);
    m_free.Remove(v);
    m_records[size_t(v)] = VoiceRecord{1, note, velocity};
    QueueFloat(v, kVelocityPin, t, VelocityOf(velocity));
    QueueFloat(v, kPitchPin, t, PitchOf(note));
    QueueFloat(v, kGatePin, t, 1.f);
    QueueInt(v, kSlidePin, t, slide);
    QueueFloat(v, kLastPitchPin, t, m_lastPitch);
    QueueFloat(v, kLastVeloPin, t, m_lastVelocity);
}

void CModVoiceManager::StealHeld(int s, int t)
{
    m_held.Remove(s);
    ClearRecord(s);
    QueueFloat(s, kGatePin, t, 0.f);
    Kill(s, t);
    m_free.Append(s);
}

void CModVoiceManager::StealReleased(int r, int t)
{
    Kill(r, t);
    m_released.Remove(r);
    m_free.Append(r);
}

void CModVoiceManager::NoteOn(int t, int note, int velocity)
{
    const bool wasEmpty = m_held.Count() == 0;
    // Decided before the same key is released or a voice stolen below, so a key struck again while
    // held still counts as held.
    const int slide = SlideFor(!wasEmpty);

    for (int i = 0; i < m_held.Count(); ++i) {
        const int v = m_held.At(i);
        if (m_records[size_t(v)].note != note)
            continue;
        // A key that is already held is released one frame before its new start, so that the gate
        // falls before it rises. Frame 0 has no frame before it, so there the new note moves to
        // frame 1 instead.
        if (t > 0) {
            NoteOff(t - 1, note);
        } else {
            NoteOff(0, note);
            t = 1;
        }
        // NoteOff has changed m_held, so the loop must not go on over it.
        break;
    }

    const int h = m_held.Count();
    const int r = m_released.Count();
    // With a limit of 4, 3 held and 1 released kills the released voice, while 4 held kills the
    // oldest held one. One steal is enough, as the lists were within the limit before this note.
    if (h < m_limit && h + r >= m_limit && r > 0)
        StealReleased(m_released.At(0), t);
    else if (h >= m_limit && h > 0)
        StealHeld(m_held.At(0), t);

    // A stolen voice was appended to the end of the free list, so the front gives the voice that
    // has been free longest and the stolen one gets time to fade.
    if (m_free.Count() > 0)
        StartVoice(m_free.At(0), t, note, velocity, slide);

    if (wasEmpty)
        SetGateSync(t, 1);
    // Updated only after StartVoice, which queues the previous note's values as the start of a
    // slide.
    m_lastPitch = PitchOf(note);
    m_lastVelocity = VelocityOf(velocity);
    m_fresh = false;
}

void CModVoiceManager::NoteOff(int t, int note)
{
    for (int i = 0; i < m_held.Count(); ++i) {
        const int v = m_held.At(i);
        if (m_records[size_t(v)].note != note)
            continue;
        m_held.Remove(v);
        m_released.Append(v);
        // With its note back at -1 the voice no longer matches a key.
        ClearRecord(v);
        QueueFloat(v, kGatePin, t, 0.f);
        if (m_held.Count() == 0)
            SetGateSync(t, 0);
        return;
    }
}

void CModVoiceManager::MonoNoteOn(int t, int note, int velocity)
{
    m_noteLog.AddNote(note, velocity);
    const bool wasEmpty = m_held.Count() == 0;
    // The new note takes the front of the free list, so the killed voice is not the one restarted
    // unless it is the only one free.
    if (m_released.Count() > 0)
        StealReleased(m_released.At(0), t);

    int v;
    if (wasEmpty) {
        if (m_free.Count() == 0)
            return;
        v = m_free.At(0);
        m_held.Append(v);
        m_free.Remove(v);
        m_records[size_t(v)] = VoiceRecord{1, note, velocity};
        QueueFloat(v, kGatePin, t, 1.f);
    } else {
        // The sounding voice takes over the new key without a gate event, so its envelopes are not
        // retriggered.
        v = m_held.At(0);
        m_records[size_t(v)].note = note;
        m_records[size_t(v)].velocity = velocity;
    }
    QueueFloat(v, kVelocityPin, t, VelocityOf(velocity));
    QueueFloat(v, kPitchPin, t, PitchOf(note));
    QueueFloat(v, kLastPitchPin, t, m_lastPitch);
    QueueFloat(v, kLastVeloPin, t, m_lastVelocity);
    QueueInt(v, kSlidePin, t, SlideFor(!wasEmpty));
    if (wasEmpty)
        SetGateSync(t, 1);
    m_lastPitch = PitchOf(note);
    m_lastVelocity = VelocityOf(velocity);
    m_fresh = false;
}

void CModVoiceManager::MonoNoteOff(int t, int note)
{
    if (m_held.Count() == 0)
        return;
    m_noteLog.RemoveNote(note);
    const int v = m_held.At(0);
    // With 60 and then 64 held, releasing 64 leaves 60 as the last entry, and the voice glides
    // back to it. The gate falls only when the log is empty.
    if (m_noteLog.GetCount() > 0) {
        CNoteLog::Entry last{};
        m_noteLog.GetLast(&last);
        // The voice now plays the key it returns to: a later release of that key (in either
        // mode) must find it.
        m_records[size_t(v)].note = last.note;
        m_records[size_t(v)].velocity = last.velocity;
        QueueFloat(v, kVelocityPin, t, VelocityOf(last.velocity));
        QueueFloat(v, kPitchPin, t, PitchOf(last.note));
        QueueFloat(v, kLastPitchPin, t, m_lastPitch);
        QueueFloat(v, kLastVeloPin, t, m_lastVelocity);
        QueueInt(v, kSlidePin, t, 1);
        m_lastPitch = PitchOf(last.note);
        m_lastVelocity = VelocityOf(last.velocity);
        return;
    }
    m_held.Remove(v);
    m_released.Append(v);
    ClearRecord(v);
    QueueFloat(v, kGatePin, t, 0.f);
    SetGateSync(t, 0);
}

void CModVoiceManager::SetPolyphony(int t, int n)
{
    // The cap is half the pool or 16, whichever is less: a pool of 8 allows 4.
    n = std::min(std::max(n, 0), std::min(16, m_voices / 2));
    if (n == m_limit)
        return;
    m_limit = n;
    // In mono mode a limit of 0 still releases and kills: the notes it ignores from now on
    // include the note-off of the voice that is sounding.
    if (m_monoMode == 1) {
        // Mono play uses a single voice, so any limit above 0 leaves it alone.
        if (n != 0)
            return;
        // The keys' note-offs are ignored from now on, so their log would go stale.
        m_noteLog.Reset();
    }
    while (m_held.Count() > n)
        StealHeld(m_held.At(0), t);
    // Going from 8 to 4 with 3 held and 3 released gives an excess of 2, so the two oldest
    // released voices are killed and no held one.
    const int excess = m_held.Count() + m_released.Count() - n;
    for (int k = 0; k < excess && m_released.Count() > 0; ++k)
        StealReleased(m_released.At(0), t);
}

void CModVoiceManager::SetMonoMode(int t, int mode)
{
    if (mode == m_monoMode)
        return;
    m_monoMode = mode;
    m_noteLog.Reset();
    if (mode == 0)
        return;
    if (m_held.Count() > 0) {
        // The newest held voice survives, and its key is put in the fresh log so that a later
        // return to it or its release works as if it had been played in mono mode.
        const int kept = m_held.At(m_held.Count() - 1);
        while (m_held.Count() > 1)
            StealHeld(m_held.At(0), t);
        m_noteLog.AddNote(m_records[size_t(kept)].note, m_records[size_t(kept)].velocity);
    }
    while (m_released.Count() > 0)
        StealReleased(m_released.At(0), t);
}
