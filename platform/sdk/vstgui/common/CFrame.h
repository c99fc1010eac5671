// The frame: the outermost container, shown in the host's Carbon window as one user-pane control
// (getPlatformControl, which an Audio Unit view embeds in its pane). It draws on the control's
// draw events, takes the window's mouse, wheel and key events inside its rectangle, and asks
// its editor for the knob mode and the edit gestures. Main thread only.
#pragma once

#include "CView.h"

#include <Carbon/Carbon.h>

BEGIN_NAMESPACE_VSTGUI

// What the kit asks of the editor that owns a frame.
class VSTGUIEditorInterface {
public:
    virtual void doIdleStuff() {}
    virtual int32_t getKnobMode() const { return kCircularMode; }
    virtual void beginEdit(long index) {}
    virtual void endEdit(long index) {}
    virtual ~VSTGUIEditorInterface() = default;

    CFrame* getFrame() const { return frame; }

protected:
    CFrame* frame = nullptr;
};

class CFrame : public CViewContainer {
public:
    // size: the frame's rectangle (its width and height are the editor's); pSystemWindow: the
    // host's WindowRef. The frame's control is created in the window's content at size's origin.
    CFrame(const CRect& size, void* pSystemWindow, VSTGUIEditorInterface* pEditor);
    ~CFrame() override;

    // Redraws what changed: the whole frame after setDirty(true), else every dirty view.
    void idle();
    // The editor's immediate idle.
    void doIdleStuff();
    int32_t getKnobMode() const;
    void beginEdit(long index);
    void endEdit(long index);

    void* getSystemWindow() const { return pSystemWindow; }
    ControlRef getPlatformControl() const { return control; }
    VSTGUIEditorInterface* getEditor() const { return pEditor; }

    // A modal view draws on top and takes every click; the frame does not own it.
    bool setModalView(CView* view);
    CView* getModalView() const { return pModalView; }
    // The view that takes the keys (a text edit while it edits).
    void setFocusView(CView* view);
    CView* getFocusView() const { return pFocusView; }

    void setDirty(const bool val = true) override { relaxedStore(bFrameDirty, val); }
    bool isDirty() const override { return relaxedLoad(bFrameDirty); }
    void invalidRect(const CRect rect) override;
    void invalid() override { invalidRect(size); }
    void redraw() { invalid(); }
    // Asks for a redraw of every dirty view (drawn at the next draw event).
    void invalidateDirtyViews();
    // Draws every dirty view now, straight into the window.
    void updateDirtyViews();
    // Draws the region (frame coordinates) into the context.
    void drawRect(CDrawContext* context, const CRect& updateRect) override;

    // The frame's (0, 0) in window content pixels, and its rectangle in global coordinates.
    CPoint windowOrigin() const;
    CRect globalRect(const CRect& frameRect) const;
    // Surface and clip for drawing the frame straight into its window.
    bool windowTarget(DrawTarget& out) const;

    // Input in frame coordinates (the Carbon glue calls these; tests may too).
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override;
    bool onWheel(const CPoint& where, const float& distance, const long& buttons) override;
#if VSTGUI_FACE >= 360
    bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance, const long& buttons) override;
#endif
    long onKeyDown(VstKeyCode& keyCode) override;
    // True while a mouse-down is being tracked.
    bool isTracking() const { return tracking; }

    bool isTypeOf(const char* s) const override { return !std::strcmp(s, "CFrame") || CViewContainer::isTypeOf(s); }
    CView* newCopy() const override { return nullptr; }

    // Carbon glue (internal).
    OSStatus handleWindowEvent(EventRef event);
    OSStatus handleControlEvent(EventRef event);

private:
    CFrame(const CFrame&) = delete;
    // Converts window content pixels to frame coordinates.
    CPoint fromWindow(double x, double y) const;

    void* pSystemWindow = nullptr;
    VSTGUIEditorInterface* pEditor = nullptr;
    WindowRef window = nullptr;
    ControlRef control = nullptr;
    EventHandlerRef windowHandler = nullptr;
    EventHandlerRef controlHandler = nullptr;
    CView* pModalView = nullptr;
    CView* pFocusView = nullptr;
    bool bFrameDirty = false;
    bool tracking = false;
};

END_NAMESPACE_VSTGUI
