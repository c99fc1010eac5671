#pragma once

#include <cstdint>

// What the engine asks of the plug-in that owns it. The plug-in implements it and hands itself
// to the engine (SarnEngine::m_pPlugin); an engine without a plug-in (tests, tools) applies
// values to its own current record instead.
class SarnPluginLink {
public:
    virtual ~SarnPluginLink() = default;

    // Stores v into the current record (index < 329), runs the engine's ProcessEvent and updates
    // an open editor.
    virtual void setParameter(int index, float v) = 0;
    // The current record's value of parameter index.
    virtual float getParameter(int index) = 0;
    // The current program 0..383.
    virtual int32_t getProgram() = 0;
    // True when the host identified itself as the maker's own host.
    virtual bool isOwnHost() = 0;
    // Effect slot k (0..5) of the editor's effect-order view shows unit x (0..5).
    virtual void setEffectSlot(int k, int x) = 0;
    // Appends a note to the block's note queue at frame offset (the arpeggiator's notes):
    // status 0x90 or 0x80, notes above 127 count as 127.
    virtual void AddNote(int status, int note, int offset, int velocity) = 0;
};
