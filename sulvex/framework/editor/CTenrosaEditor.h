// The base of the effect's editor: a VST 2 editor (AEffEditor) that hosts one Tenro frame in the
// host's window and is that frame's editor interface. The VST shell drives it with the editor
// opcodes, the Audio Unit view with open, getRect and close. Frames are deleted one open later
// (deleteOldFrame), so that a closing host window never outlives the frame's last event.
// IdleList idles every open editor from one event-loop timer installed when the plug-in loads.
// Main thread only.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <cstdint>
#include <vector>

#include "aeffeditor.h"
#include "sulvex/gui/toolkit/CFrame.h"

namespace Tenro {
class CBitmap;
class CViewContainer;
class Tenro_ObjectConstructorInfoBase;
// The plug-in's own bundle, found by InitMachOLibrary; null when it cannot be found.
extern CFBundleRef gBundleRef;
}  // namespace Tenro

// Finds the plug-in's bundle from its loaded image and makes it Tenro::gBundleRef.
void InitMachOLibrary();
// Releases Tenro::gBundleRef when set (the pointer stays).
void ExitMachOLibrary();

class CTenrosaEditor : public AEffEditor, public Tenro::VSTGUIEditorInterface {
public:
    // plugin: the ArbelOS instance that owns the editor; its gestures go there.
    explicit CTenrosaEditor(void* plugin);
    ~CTenrosaEditor() override;

    // --- AEffEditor ---
    bool getRect(ERect** rect) override;
    bool open(void* window) override;
    void close() override;
    void idle() override {}
    void draw(ERect* rect) override;
    VstInt32 mouse(VstInt32 x, VstInt32 y) override;
    bool onKeyDown(VstKeyCode& key) override;
    bool onKeyUp(VstKeyCode& key) override;
    bool onWheel(float distance) override;
    bool setKnobMode(VstInt32 mode) override;

    // --- VSTGUIEditorInterface ---
    void doIdleStuff() override;
    long getKnobMode() const override;
    void beginEdit(long index) override;
    void endEdit(long index) override;

    virtual void setParameter(int index, float value);
    virtual void setSize(int width, int height);
    // Builds the derived editor's views into the new frame; the base builds nothing.
    virtual void prepeareGUI() {}
    virtual void setBackground(Tenro::CBitmap* bitmap);
    virtual Tenro::CFrame* getNewCreateFrame(const Tenro::CRect& size, void* window,
                                             Tenro::VSTGUIEditorInterface* editor);
    virtual void deleteOldFrame();

    // Builds the control a description record describes and adds it to container, or to the new
    // frame without one; the record's created-view field receives the control or none.
    void addGuiObject(Tenro::Tenro_ObjectConstructorInfoBase* record, Tenro::CViewContainer* container = nullptr);

    void setEffect(void* effect) { this->effect = static_cast<AudioEffect*>(effect); }
    Tenro::CFrame* getFrame() const { return m_frame; }
    Tenro::CFrame* getNewFrame() const { return m_newFrame; }
    void* getPlugin() const { return m_plugin; }

protected:
    Tenro::CFrame* m_frame = nullptr;
    ERect m_rect = {0, 0, 0, 0};
    Tenro::CFrame* m_newFrame = nullptr;
    Tenro::CFrame* m_oldFrame = nullptr;
    void* m_plugin;
    uint32_t m_nextIdleTime;  // milliseconds of the 60 Hz tick count
    bool m_idleBusy = false;
    static long s_knobMode;   // shared by every editor of the plug-in
};

// The open editors, idled from one event-loop timer (first fire and period 0.03 s). An editor
// removed is only marked; the timer erases marked items before it idles the rest.
class IdleList {
public:
    IdleList();
    virtual ~IdleList();
    IdleList(const IdleList&) = delete;
    IdleList& operator=(const IdleList&) = delete;

    void add(CTenrosaEditor* editor);
    void remove(CTenrosaEditor* editor);
    size_t size() const { return m_items.size(); }

    static void TimerCallback(EventLoopTimerRef timer, void* userData);

private:
    struct Item {
        CTenrosaEditor* editor;
        bool remove;
    };
    static bool canRemove(const Item& item) { return item.remove; }
    void fire();

    std::vector<Item> m_items;
    static EventLoopTimerRef s_timer;
};

// The plug-in's one idle list, made when it loads.
IdleList& theIdleList();
