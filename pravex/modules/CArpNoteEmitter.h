// The notes the arpeggiator sends to the voice manager: the notes of the current step (pending)
// and the notes tied over from the previous step (sounding). A step whose first note holds ties
// its notes into the next step; a rest (velocity 0) without hold ends a tie at the next gate
// end, a rest with hold keeps the tied notes sounding.
//
// Note words go out through CSynthEngine::SendToVoiceManager, note and velocity kept to 0..127;
// a note-off is the note-on word with velocity 0. Render thread.
#pragma once

#include <cstdint>

#include "pravex/modules/CArpNoteOrder.h"

class CModule;
class CSynthEngine;

class CArpNoteEmitter {
public:
    static constexpr int kCapacity = 16;

    void Initialize(CModule* module, CSynthEngine* engine)
    {
        m_module = module;
        m_engine = engine;
    }

    void AddNote(int note, int velocity, bool hold);
    // Adds the note and sends its note-on at once (a key joining a sounding chord).
    void AddNoteNow(int note, int velocity, bool hold, int offset);
    void TriggerNotes(int offset);
    void ReleaseNotes(int offset);
    void ReleaseAll(int offset);

    int GetPendingCount() const { return m_pendingCount; }
    int GetSoundingCount() const { return m_soundingCount; }
    bool IsTied() const { return m_tie; }
    bool IsIdle() const { return m_idle; }

    static uint32_t NoteWord(int note, int velocity);

private:
    void Send(int offset, int note, int velocity);

    UARPSTEP m_pending[kCapacity];
    UARPSTEP m_sounding[kCapacity];
    int32_t m_pendingCount = 0;
    int32_t m_soundingCount = 0;
    bool m_tie = false;
    bool m_idle = true;
    CModule* m_module = nullptr;
    CSynthEngine* m_engine = nullptr;
};
