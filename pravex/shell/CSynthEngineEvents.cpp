// The engine's event handling: MIDI messages and parameter changes at their frame offsets, the
// note log with the sustain pedal, and the key messages to the editors.
#include "pravex/shell/CSynthEngine.h"

namespace {

constexpr int kMsgKey = 5;
constexpr int kMsgMidiLearn = 10;

// The 128 notes span two 64-bit words: note >> 6 picks the word and note & 63 the bit, so note 69
// is bit 5 of word 1. Callers must keep note within 0..127.
bool TestBit(const uint64_t* bits, int note) { return (bits[note >> 6] >> (note & 63)) & 1u; }
void SetBit(uint64_t* bits, int note) { bits[note >> 6] |= uint64_t(1) << (note & 63); }
void ClearBit(uint64_t* bits, int note) { bits[note >> 6] &= ~(uint64_t(1) << (note & 63)); }

}  // namespace

void CSynthEngine::ProcessEvent(MainEvent* event, int offset)
{
    if (!event || !m_built)
        return;
    if (event->type == kMainEventParameter) {
        if (event->data >= uint32_t(kParameterCount))
            return;
        const int index = int(event->data);
        // A changed parameter also becomes the learn target, so while learning, the knob last
        // moved is the one offered for the next controller.
        m_midiLearn->SetLearnTarget(index, event->value);
        SetModuleParameter(offset, index, event->value);
        return;
    }
    if (event->type != kMainEventMidi)
        return;

    const uint32_t word = event->data;
    // The mask drops the channel bits, so a message acts the same on all sixteen MIDI channels.
    const uint32_t status = word & 0xF0u;
    const int d1 = int((word >> 8) & 0x7Fu);
    const int d2 = int((word >> 16) & 0x7Fu);

    switch (status) {
    case 0x90:
        if (d2 > 0) {
            m_noteLog.AddNote(d1, d2);
            // A key struck again is back in the log. If its orphan bit stayed set, lifting the
            // pedal would send a note-off for a key that is still down.
            ClearBit(m_sustainOrphans, d1);
            PublishNoteLog();
            NoteOn(offset, d1, d2);
            return;
        }
        // A note-on with velocity 0 is a note-off by MIDI convention.
        [[fallthrough]];
    case 0x80:
        // With the pedal down no note-off is sent: a logged note is only marked as not held, and a
        // note the log no longer has is remembered by its bit. ReleaseSustained ends both kinds
        // later.
        if (m_sustain) {
            bool found = false;
            for (int i = 0; i < m_noteLog.GetCount() && !found; ++i)
                found = m_noteLog.GetEntry(i).note == d1;
            if (found)
                m_noteLog.SetHeld(d1, false);
            else
                SetBit(m_sustainOrphans, d1);
            PublishNoteLog();
        } else {
            m_noteLog.RemoveNote(d1);
            PublishNoteLog();
            NoteOff(offset, d1);
        }
        return;
    case 0xC0:
        // A program change stays within the current group of 128: at program 300, number 5 selects
        // 5 + 128 * 2 = 261.
        if (m_plugin)
            m_plugin->SetProgramFromMidi(offset, d1 + 128 * (m_plugin->getProgram() / 128));
        return;
    case 0xD0:
        SetModuleParameter(offset, kPressureKnob, float(d1) / 127.f);
        return;
    case 0xE0: {
        // Only the second data byte counts; 64 gives exactly the centre.
        const float v = d2 <= 64 ? float(d2) / 128.f : float(d2) / 127.f;
        constexpr int kPitchBend = 137;
        // The bend is stored as well as routed, because a later change of the bend range reads the
        // stored position back.
        if (m_plugin)
            m_plugin->StoreParameter(kPitchBend, v);
        SetModuleParameter(offset, kPitchBend, v);
        return;
    }
    case 0xB0:
        break;
    default:
        return;
    }

    switch (d1) {
    case 120:
        AllNotesOff(offset);
        ClearEffects(true);
        return;
    case 123:
        AllNotesOff(offset);
        return;
    case 64:
        // The pedal counts as down from value 1 upwards. Value 0 releases notes only if it was
        // down before.
        if (d2 >= 1)
            m_sustain = true;
        else if (m_sustain)
            ReleaseSustained(offset);
        return;
    case 0: {
        if (!m_plugin)
            return;
        const int bank = d2 > 4 ? 0 : d2;
        const int current = m_plugin->getProgram();
        // The slot within the bank is kept: program 130 with bank 3 gives 2 + 384 = 386. An
        // unchanged result does not reselect the program.
        const int p = current % 128 + 128 * bank;
        if (p != current)
            m_plugin->SetProgramFromMidi(offset, p);
        return;
    }
    default: {
        int32_t index = -1;
        float value = 0.f;
        bool handled = false;
        if (m_midiLearn->ProcessController(d1, d2, index, value, handled)) {
            // The zero sets the plug-in's MIDI-learn property to off, and the same message tells
            // the editors.
            float off = 0.f;
            NotifyHost(kMsgMidiLearn, &off, nullptr);
        }
        if (handled && index >= 0 && index < kParameterCount) {
            if (m_plugin)
                m_plugin->StoreParameter(index, value);
            SetModuleParameter(offset, index, value);
        }
        return;
    }
    }
}

void CSynthEngine::ReleaseSustained(int offset)
{
    // The note-offs go out before RemoveReleased, which drops the very entries that name the notes
    // to end.
    for (int i = 0; i < m_noteLog.GetCount(); ++i)
        if (!m_noteLog.GetEntry(i).held)
            NoteOff(offset, m_noteLog.GetEntry(i).note);
    m_noteLog.RemoveReleased();
    for (int note = 0; note < 128; ++note)
        if (TestBit(m_sustainOrphans, note))
            NoteOff(offset, note);
    m_sustainOrphans[0] = m_sustainOrphans[1] = 0;
    m_sustain = false;
    PublishNoteLog();
}

void CSynthEngine::NoteOn(int offset, int note, int velocity)
{
    // The word has the layout of MainEvent's data: note 60 at velocity 100 becomes 0x643C90.
    if (m_refs.arp)
        m_refs.arp->OnMidiEvent(offset, 0x90u + uint32_t(note & 0x7F) * 256u +
                                            uint32_t(velocity & 0x7F) * 65536u);
    SendKey(note, velocity, true);
}

void CSynthEngine::NoteOff(int offset, int note)
{
    if (m_refs.arp)
        m_refs.arp->OnMidiEvent(offset, 0x80u + uint32_t(note & 0x7F) * 256u);
    SendKey(note, 0, false);
}

void CSynthEngine::AllNotesOff(int offset)
{
    // Every logged note is ended, held by key or by pedal. The pedal state itself is left alone,
    // so later note-offs are still deferred while it is down.
    for (int i = 0; i < m_noteLog.GetCount(); ++i)
        NoteOff(offset, m_noteLog.GetEntry(i).note);
    m_noteLog.Reset();
    // Notes the full log dropped while the pedal held them are released as well.
    for (int note = 0; note < 128; ++note)
        if (TestBit(m_sustainOrphans, note))
            NoteOff(offset, note);
    m_sustainOrphans[0] = m_sustainOrphans[1] = 0;
    PublishNoteLog();
}

void CSynthEngine::SendKey(int note, int velocity, bool on)
{
    if (!m_plugin)
        return;
    // Both values are locals, so a receiver has to copy them during the call and not keep the
    // pointers.
    int32_t key[2] = {note, velocity};
    bool flag = on;
    m_plugin->SendToEditors(kMsgKey, key, &flag);
}

void CSynthEngine::PublishNoteLog()
{
    const int count = m_noteLog.GetCount();
    for (int i = 0; i < count; ++i) {
        const CNoteLog::Entry& e = m_noteLog.GetEntry(i);
        // Note and velocity share one word, so a reader on another thread cannot see a note with
        // another note's velocity. Note 60 at velocity 100 is stored as 60 + 100 * 256 = 25660.
        m_heldNotes[i].store(uint32_t(e.note & 0x7F) | uint32_t(e.velocity & 0x7F) << 8,
                             std::memory_order_relaxed);
    }
    // Storing the count last with release order pairs with the acquire load in SendHeldNotes: a
    // reader that sees this count also sees the entries written before it.
    m_heldNoteCount.store(count, std::memory_order_release);
}

void CSynthEngine::SendHeldNotes()
{
    if (!m_plugin)
        return;
    // The published copy is read instead of m_noteLog, which the event handling may be changing at
    // the same time.
    const int count = m_heldNoteCount.load(std::memory_order_acquire);
    for (int i = 0; i < count && i < CNoteLog::kCapacity; ++i) {
        const uint32_t word = m_heldNotes[i].load(std::memory_order_relaxed);
        SendKey(int(word & 0x7F), int((word >> 8) & 0x7F), true);
    }
}

void CSynthEngine::SetLearnMode(bool on)
{
    m_midiLearn->SetLearnMode(on);
}

void CSynthEngine::ResetMidiLearn()
{
    m_midiLearn->Reset();
}
