// The kit's VST editor bases. AEffGUIEditor (3.0) and PluginGUIEditor (3.6) are AEffEditors, so
// that a plug-in hands them to AudioEffect::setEditor and the host reaches them with effEditGetRect,
// effEditOpen, effEditIdle and effEditClose; they are also VSTGUIEditorInterfaces, which is what the
// frame asks for the knob mode and the edit gestures. The effect is kept as an untyped pointer (a
// VST plug-in or an Audio Unit instance) and never called by the base. Main thread only.
#pragma once

#include "CFrame.h"

#include "aeffeditor.h"

BEGIN_NAMESPACE_VSTGUI

class KitGUIEditor : public AEffEditor, public VSTGUIEditorInterface {
public:
    explicit KitGUIEditor(void* effect);
    ~KitGUIEditor() override = default;

    // Hands out the editor's rectangle (owned by the editor).
    bool getRect(ERect** ppRect) override;
    // Remembers the host window; subclasses create their frame in it.
    bool open(void* ptr) override;
    void close() override;
    // The frame redraws what changed.
    void idle() override;
    // Draws the region (the whole frame for null) into the window now.
    void draw(ERect* pRect) override;
    bool setKnobMode(VstInt32 val) override;
    int32_t getKnobMode() const override;
    void doIdleStuff() override { idle(); }
    void beginEdit(long index) override {}
    void endEdit(long index) override {}
    // A parameter change for the editor to show.
    virtual void setParameter(long index, float value) {}
    // Milliseconds of the system tick count.
    unsigned long getTicks() const;

protected:
    void* effect;  // hides AEffEditor's (unused) typed pointer
    ERect rect;
    static int32_t knobMode;
};

#if VSTGUI_FACE == 300
class AEffGUIEditor : public KitGUIEditor {
public:
    explicit AEffGUIEditor(void* effect) : KitGUIEditor(effect) {}
};
#endif

#if VSTGUI_FACE >= 360
class PluginGUIEditor : public KitGUIEditor {
public:
    explicit PluginGUIEditor(void* effect) : KitGUIEditor(effect) {}
};
#endif

END_NAMESPACE_VSTGUI
