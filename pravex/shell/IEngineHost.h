// What the engine asks of the plug-in object that owns it. Called on the render thread.
#pragma once

class IEngineHost {
public:
    virtual ~IEngineHost() = default;
    // A module's report (code 2 voice counts, 3 and 4 meter levels, 10 MIDI learn): the plug-in
    // stores the values behind the pointers in its properties, then passes (code, p1, p2) on to
    // every registered editor.
    virtual void OnEngineNotify(int code, void* p1, void* p2) = 0;
    // A message straight to every registered editor (5: key on or off).
    virtual void SendToEditors(int message, void* p1, void* p2) = 0;
};

class CSynthEngine;

// Creates and wires the engine's modules when the engine (re)builds its graph.
class IPatchBuilder {
public:
    virtual ~IPatchBuilder() = default;
    virtual void Build(CSynthEngine& engine) = 0;
};
