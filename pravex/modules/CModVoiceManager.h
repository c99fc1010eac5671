// Voice allocation of the synthesizer: turns note-on and note-off words into voices of the pool
// and plays a voice by queuing note events on its voice-note module (CModVoiceNote).
//
// Every voice stands in exactly one of three lists: free (next to use first), held (a key is
// down, oldest first) and released (sounding its release, oldest first). At most "polyphony
// limit" voices are held or released; a note-on beyond it steals (kills) the oldest released
// voice, or the oldest held one when every allowed voice is held. A killed voice fades out in its
// envelopes. Mono legato plays on one voice: a new key glides to its pitch without retriggering,
// releasing it glides back to the newest key still held.
//
// Pitch value of note n: ((n + 3) / 12 - 1) * 0.1 (note 69 = 0.5); velocity value: v / 127.
//
// A single module without pins, called only (OnMidiEvent and the setters) on the render thread.
#pragma once

#include <cstdint>
#include <vector>

#include "pravex/modules/CModVoiceNote.h"
#include "pravex/modules/CPolyModuleT.h"
#include "pravex/shell/CModule.h"
#include "pravex/shell/CNoteLog.h"

class CModVoiceManager : public CModule {
public:
    static constexpr int kDefaultVoices = 32;

    // An ordered list of voice numbers, each at most once.
    class VoiceList {
    public:
        explicit VoiceList(int capacity) : m_entries(size_t(capacity) + 1, 0) {}
        void Remove(int v);
        void Append(int v);
        void Clear() { m_count = 0; }
        int Count() const { return m_count; }
        int At(int i) const { return m_entries[size_t(i)]; }
        bool Contains(int v) const;

    private:
        std::vector<int32_t> m_entries;
        int32_t m_count = 0;
    };

    struct VoiceRecord {
        uint8_t active = 0;  // 1 while held
        int32_t note = -1;
        int32_t velocity = -1;
    };

    explicit CModVoiceManager(int voices = kDefaultVoices);
    ~CModVoiceManager() override = default;

    // Graph build: the "Porta" array of note modules; finds their pins by name.
    void BindNoteModules(CPolyModuleT<CModVoiceNote>* notes);

    void Resume() override;
    void OnMidiEvent(int offset, uint32_t midiWord) override;

    void NoteOn(int offset, int note, int velocity);
    void NoteOff(int offset, int note);
    void MonoNoteOn(int offset, int note, int velocity);
    void MonoNoteOff(int offset, int note);
    // n: 0..16 (clamped, and never above half the pool). 0 silences and ignores every note.
    void SetPolyphony(int offset, int n);
    // 0 polyphonic, 1 mono legato.
    void SetMonoMode(int offset, int mode);
    // 0 "Normal" (slide only while a key is held), 1 "Slide" (every note after the first).
    void SetPortaMode(int mode) { m_portaMode = mode; }

    // A single module that is only called: nothing to render.
    void ProcessEvents(int, int) { ClearEvents(); }
    void RenderState(int, int) {}

    static float PitchOf(int note) { return (float(note + 3) / 12.f - 1.f) * 0.1f; }
    static float VelocityOf(int velocity) { return float(velocity) / 127.f; }

    int GetPolyphony() const { return m_limit; }
    int GetMonoMode() const { return m_monoMode; }
    int GetPortaMode() const { return m_portaMode; }
    const VoiceList& Held() const { return m_held; }
    const VoiceList& Free() const { return m_free; }
    const VoiceList& Released() const { return m_released; }
    const VoiceRecord& Record(int v) const { return m_records[size_t(v)]; }
    const CNoteLog& NoteLog() const { return m_noteLog; }

private:
    enum NotePin { kVelocityPin, kPitchPin, kGatePin, kKillPin, kSlidePin, kLastPitchPin,
                   kLastVeloPin, kNotePinCount };

    void QueueFloat(int v, NotePin pin, int offset, float value);
    void QueueInt(int v, NotePin pin, int offset, int value);
    void Kill(int v, int offset) { QueueFloat(v, kKillPin, offset, 0.f); }
    void SetGateSync(int offset, int value);
    int SlideFor(bool someHeld) const;
    void StartVoice(int v, int offset, int note, int velocity, int slide);
    // Held voice s: gate 0 and kill at offset, back to the free list.
    void StealHeld(int s, int offset);
    // Released voice r: killed at offset, back to the free list.
    void StealReleased(int r, int offset);
    void ClearRecord(int v) { m_records[size_t(v)] = VoiceRecord{}; }

    VoiceList m_held;
    VoiceList m_free;
    VoiceList m_released;
    CPolyModuleT<CModVoiceNote>* m_notes = nullptr;
    int32_t m_limit;
    int32_t m_voices;
    int32_t m_monoMode = 0;
    int32_t m_portaMode = 0;
    bool m_fresh = true;
    std::vector<VoiceRecord> m_records;
    CNoteLog m_noteLog;
    int32_t m_pins[kNotePinCount] = {};
    float m_lastPitch = 0.f;
    float m_lastVelocity = 0.f;
};
