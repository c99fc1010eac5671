#pragma once

class AEffEditor;
class VstSynth;

// What the instrument asks of its editor. The editor library implements it; the bundle hands
// VstSynth a factory (setEditorFactory) so that the plug-in library does not depend on the editor.
// setParameter, ShowArpPointer, PressKeyFromEngine and KbUpdate may come from the audio thread and
// only store; the rest come from the main thread.
class SarnEditorLink {
public:
    virtual ~SarnEditorLink() = default;

    // The kit editor handed to AudioEffect::setEditor.
    virtual AEffEditor* vstEditor() = 0;
    virtual void setParameter(long index, float value) = 0;
    virtual void setProgram(int program, bool full) = 0;
    virtual void UpdateAllPresetNames() = 0;
    // The modulation-matrix menus show the current patch (from another thread: at the next idle).
    virtual void UpdateMM() = 0;
    virtual void ShowArpPointer() = 0;
    virtual void PressKeyFromEngine(int note, bool held) = 0;
    virtual void KbUpdate() = 0;
};

using SarnEditorFactory = SarnEditorLink* (*)(VstSynth* plugin);
