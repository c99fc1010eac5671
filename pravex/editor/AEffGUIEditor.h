// The editor base of Pravex1Demo on the kit's VSTGUI 3.5 face: the interface of the kit's VST
// editor class, standing on VSTGUIEditorInterface alone. It is no VST editor: the effect is the
// Audio Unit instance, kept as an untyped pointer and never called by the base. Main thread only.
#pragma once

#include "vstgui.h"

#include "aeffectx.h"  // ERect

#include <cstdint>

namespace VSTGUI {

class AEffGUIEditor : public VSTGUIEditorInterface {
public:
    // Finds the plug-in's own bundle for the kit's bitmap loading (gBundleRef).
    explicit AEffGUIEditor(void* effect);
    ~AEffGUIEditor() override;
    AEffGUIEditor(const AEffGUIEditor&) = delete;
    AEffGUIEditor& operator=(const AEffGUIEditor&) = delete;

    void doIdleStuff() override { idle(); }
    int32_t getKnobMode() const override { return knobMode; }
    void beginEdit(long) override {}
    void endEdit(long) override {}

    virtual void setParameter(long index, float value) {}
    virtual bool getRect(ERect** out);
    virtual bool open(void* window);
    virtual void close() { systemWindow = nullptr; }
    virtual void idle();
    // Draws the region (the frame's whole size for null) into a new draw context of the frame.
    virtual void draw(ERect* region);
    virtual bool setKnobMode(int mode);

    // Milliseconds of the system tick count; sleeping by ticks.
    static unsigned getTicks();
    static void wait(unsigned long ms);

    void* getEffect() const { return effect; }

protected:
    ERect rect{0, 0, 0, 0};
    void* effect = nullptr;
    void* systemWindow = nullptr;
    static int32_t knobMode;

private:
    CFBundleRef bundle = nullptr;  // this editor's reference to the bundle in gBundleRef
    static int bundleHolders;      // editors holding one
};

}  // namespace VSTGUI
