// The notes held on the keyboard, oldest first, at most one entry per note. Render thread.
#pragma once

#include <cstdint>

class CNoteLog {
public:
    static constexpr int kCapacity = 64;

    struct Entry {
        int32_t note;
        int32_t velocity;
        bool held;
    };

    CNoteLog() = default;

    void Reset() { m_count = 0; }
    // Removes an older entry of the note, then appends it as the newest; a full log drops its
    // oldest entry first.
    void AddNote(int note, int velocity);
    bool RemoveNote(int note);
    void SetHeld(int note, bool held);
    void RemoveReleased();
    int GetCount() const { return m_count; }
    // The newest entry; only asked of a log that is not empty.
    void GetLast(Entry* out) const { *out = m_entries[m_count > 0 ? m_count - 1 : 0]; }
    const Entry& GetEntry(int i) const { return m_entries[i]; }

private:
    void RemoveAt(int i);

    int32_t m_count = 0;
    Entry m_entries[kCapacity] = {};
};
