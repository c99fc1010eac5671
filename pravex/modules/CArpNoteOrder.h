// The pattern generator of the arpeggiator: the held keys (up to 16, in pressing order), the 16
// steps of the step sequencer, and the pattern built from them for the arpeggio mode and octave
// range. The arpeggiator takes the next entry at every step (GetOutput).
//
// Modes: 0 Up, 1 Down, 2 Up/Down (without repeating the ends), 3 Up/Down2 (with), 4 Down/Up,
// 5 Down/Up2, 6 Random (the Up pattern in random order), 7 Ordered (pressing order), 8 Step (the
// steps' transpositions on the newest key), 9 Chord (the transpositions alone; the arpeggiator
// adds them to every key). Each octave o adds 12 o semitones. Wrap w > 0 restarts modes 0-7
// after every w notes and makes the step pattern of modes 8 and 9 w steps long. A mode outside
// 0..9 plays as Up; octaves are kept to 1..4 and the wrap to 0..16.
//
// A plain object of the arpeggiator, on the render thread (construction at graph build).
#pragma once

#include <cstdint>

#include "pravex/fx/dsp/CRandom.h"

// A key, a pattern entry or a step: note (MIDI note, or a transposition in semitones), velocity
// (0..127) and the step's tie flag (always false for keys).
struct UARPSTEP {
    int32_t note = 0;
    int32_t velocity = 0;
    bool hold = false;
};

class CArpNoteOrder {
public:
    static constexpr int kMaxKeys = 16;
    static constexpr int kSteps = 16;
    static constexpr int kPatternCapacity = 256;
    static constexpr int kMaxOctaves = 4;

    enum Mode {
        kUp, kDown, kUpDown, kUpDown2, kDownUp, kDownUp2, kRandom, kOrdered, kStep, kChord,
        kModeCount
    };

    CArpNoteOrder();

    void AddNote(const UARPSTEP& key);
    bool RemoveNote(int note);
    void SetStep(int i, const UARPSTEP& step);
    void SetType(int mode);
    void SetOctaves(int n);
    void SetWrap(int w);
    void Restart()
    {
        m_index = 0;
        m_wrapCounter = 0;
    }
    int GetCount() const { return m_keyCount; }
    // The newest key; an empty record when no key is held.
    UARPSTEP GetLast() const;
    const UARPSTEP& GetKey(int i) const { return m_keys[i]; }
    UARPSTEP GetOutput();

    int GetPatternLength() const { return m_patternLength; }
    const UARPSTEP& GetPatternEntry(int i) const { return m_pattern[i]; }
    int GetIndex() const { return m_index; }
    int GetMode() const { return m_mode; }
    int GetOctaves() const { return m_octaves; }

private:
    void Rebuild();
    int WriteUp(int at);
    int WriteDown(int at);
    int WriteSteps(bool onNewestKey);

    int32_t m_keyCount = 0;
    UARPSTEP m_keys[kMaxKeys];
    UARPSTEP m_sorted[kMaxKeys];
    int32_t m_patternLength = 0;
    UARPSTEP m_pattern[kPatternCapacity];
    UARPSTEP m_steps[kSteps];
    int32_t m_index = 0;
    int32_t m_mode = kUp;
    int32_t m_octaves = 1;
    CRandom m_random;
    int32_t m_wrapCounter = 0;
    int32_t m_wrapLength = 0;
    bool m_wrapOn = false;
};
