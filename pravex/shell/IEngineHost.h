// What the engine asks of the plug-in object that owns it. Called on the render thread.
#pragma once

#include <cstdint>

class IEngineHost {
public:
    virtual ~IEngineHost() = default;
    // A module's report (code 2 voice counts, 3 and 4 meter levels, 10 MIDI learn): the plug-in
    // stores the values behind the pointers in its properties, then passes (code, p1, p2) on to
    // every registered editor.
    virtual void OnEngineNotify(int code, void* p1, void* p2) = 0;
    // A message straight to every registered editor (5: key on or off).
    virtual void SendToEditors(int message, void* p1, void* p2) = 0;

    // The plug-in's program and property services for the engine's event handling (render
    // thread): none of them queues or blocks.
    // The current program index 0..511.
    virtual int getProgram() { return 0; }
    // Stores a value in the current program and shows it to the host and the editors.
    virtual void StoreParameter(int index, float value) {}
    // Selects a program from MIDI at a frame offset of the current engine block.
    virtual void SetProgramFromMidi(int offset, int index) {}
    // Custom properties of the editor link, read or set directly (64009 user folder, 64018
    // MIDI-learn mode, ...). False for ids without a handler.
    virtual bool GetCustomProperty(uint32_t id, void* data, uint32_t size) { return false; }
    virtual bool SetCustomProperty(uint32_t id, const void* data, uint32_t size) { return false; }
    // The value of a parameter (0..242) in the current program.
    virtual float getParameter(int index) { return 0.f; }
};

class CSynthEngine;

// Creates and wires the engine's modules when the engine (re)builds its graph. One builder may
// serve several engines: whatever it keeps per graph belongs to the engine (AdoptPatch).
class IPatchBuilder {
public:
    virtual ~IPatchBuilder() = default;
    virtual void Build(CSynthEngine& engine) = 0;
};

// The operations of the built graph that parameter routing needs beyond knob events; made by
// the patch builder with the graph and owned by the engine until the next rebuild.
class IPatchControls {
public:
    virtual ~IPatchControls() = default;
    // Voice manager's polyphony limit 0..16, then the voice activity's.
    virtual void SetPolyphony(int offset, int voices) = 0;
    // 1 slide, 0 normal.
    virtual void SetPortaMode(int mode) = 0;
    // 0 polyphonic, 1 mono legato.
    virtual void SetMonoMode(int offset, int mode) = 0;
    // CModKnob::SetRange on one knob.
    virtual void SetKnobRange(int knob, float min, float max) = 0;
};
