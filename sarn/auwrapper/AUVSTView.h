// AUVSTView: the Carbon view of SarnWyx ('auvw'/'SRWX'/'Mrdl'). It finds the wrapped plug-in
// through the wrapper's private property 70001, registers itself through 70002 so that the
// plug-in can size it, opens the plug-in's own editor with the VST editor calls, embeds the
// editor's frame in its pane and idles it every 50 ms. Main thread only.
#pragma once

#include "aeffectx.h"
#include "platform/sdk/au/AUCarbonViewBase.h"

#include <cstdint>

class AUVSTPlugin;

class AUVSTView : public AUCarbonViewBase {
public:
    explicit AUVSTView(AudioUnitCarbonView instance);
    // Closes the editor, unregisters from the unit and removes the timer.
    ~AUVSTView() override;

    // Opens the plug-in's editor in the pane (closing one this view opened before); -1 when the
    // plug-in has no editor or the editor no frame.
    OSStatus CreateUI(Float32 xOffset, Float32 yOffset) override;
    // The plug-in's sizeWindow: the pane takes the editor's new size.
    void setSize(int32_t width, int32_t height);

    AUVSTPlugin* plugin() const { return m_pPlugin; }
    int32_t width() const { return m_nWidth; }
    int32_t height() const { return m_nHeight; }
    bool hasTimer() const { return m_timer != nullptr; }

    // Whether the address is a view that exists now (the wrapper accepts only those for 70002).
    static bool isLive(const void* view);
    // Called by the unit as it is disposed of, before its plug-in goes: every view that edits the
    // unit closes the editor it opened, lets go of the unit and the plug-in and stops its timer.
    // A host may dispose of the unit before it closes the view; what the view is asked after
    // that (idle, CreateUI, closing) touches neither.
    static void unitDisposed(AudioUnit unit, const AUVSTPlugin* plugin);

private:
    static void MyEventLoopTimerCallback(EventLoopTimerRef timer, void* user);
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr);
    void detach();

    AUVSTPlugin* m_pPlugin = nullptr;
    int32_t m_nWidth = 0, m_nHeight = 0;
    EventLoopTimerRef m_timer = nullptr;
    bool m_bEditorOpen = false;
};

OSStatus AUVSTViewDispatch(ComponentParameters* params, AUVSTView* object);
