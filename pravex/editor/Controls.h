// The control classes of the Pravex1Demo editor on the kit's 3.5 face: a filmstrip knob, note,
// switch and tab buttons, a text label, a slowed vertical slider, a pop-up menu and a plain
// bitmap view. Main thread only, except setValue and setDirty (stored atomically by the kit).
#pragma once

#include "vstgui.h"

namespace VSTGUI {

// A drag runs from onMouseDown to onMouseUp, linear or circular as chosen at the press. The value
// is used as 0 to 1 when the frame is picked.
class CGuiKnob : public CAnimKnob {
public:
    // Pixels of linear drag that cover the full range, so 21 pixels move a 0 to 1 knob by 0.1.
    static constexpr float kDefaultDragRange = 210.f;
    static constexpr float kFineFactor = 4.f;

    CGuiKnob(const CRect& size, CControlListener* listener, long tag, CBitmap* bitmap, const CPoint& offset);

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override;

    // Mode 1 steps the value by filmstrip frame while dragging; other modes leave it continuous.
    void SetKnobMode(int mode) { valueMode = mode; }
    // Divides the value range at the next press, so it must not be 0.
    void SetDragRange(float pixels) { dragRange = pixels; }
    void SetDoubleClickReset(bool enable, float value);
    void SetSpringBack(bool enable, float value);
    static unsigned getTicks();

    // The filmstrip frame that shows the value: N equal bands, 1.0 in the last.
    int FrameOf(float v) const;
    int NumFrames() const { return numFrames; }

    CLASS_METHODS(CGuiKnob, CAnimKnob)

private:
    int numFrames;
    int frameHeight;
    bool doubleClickReset = false;
    bool springBack = false;
    float dragRange = kDefaultDragRange;
    int valueMode = 0;
    // Frame last reported in mode 1; each press resets it to -1 so that the first move reports.
    int lastStep = -1;
    bool linearDrag = false;
    // Frame for which a drag last asked for a repaint.
    int lastFrame = -1;
    bool doubleClicked = false;
};

// Holds a value above 0 while pressed and returns to 0 on release, reporting both, so a listener
// that acts on clicks has to ignore the 0.
class CNoteButton : public CMovieButton {
public:
    CNoteButton(const CRect& size, CControlListener* listener, long tag, long frameHeight, CBitmap* bitmap,
                const CPoint& offset);
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseMoved(CPoint&, const long&) override { return kMouseEventHandled; }
    // When on, the value depends on the height of the click, from 0.01 at the top to 1 at the
    // bottom; when off, a press gives 1.
    void SetClickVelocity(bool on) { fixedValue = !on; }
    CLASS_METHODS(CNoteButton, CMovieButton)

private:
    bool fixedValue = true;
};

// Flips on the press and stays there. Values from 0.5 up count as on, both when drawing and when
// clicked.
class CSwitchButton : public CMovieButton {
public:
    CSwitchButton(const CRect& size, CControlListener* listener, long tag, long frameHeight, CBitmap* bitmap,
                  const CPoint& offset);
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint&, const long&) override { return kMouseEventHandled; }
    CMouseEventResult onMouseMoved(CPoint&, const long&) override { return kMouseEventHandled; }
    // Mode 0 toggles on a click anywhere, mode 1 picks off or on by the left or right half, and
    // other modes ignore clicks.
    void SetSwitchMode(int mode) { switchMode = mode; }
    CLASS_METHODS(CSwitchButton, CMovieButton)

private:
    int switchMode = 0;
    CPoint splitPoint;
};

// One of a group in which the listener decides who is lit. A click reports even when the button is
// already lit, so the listener must filter repeats.
class CTabBarButton : public CMovieButton {
public:
    CTabBarButton(const CRect& size, CControlListener* listener, long tag, long frameHeight, CBitmap* bitmap,
                  const CPoint& offset);
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint&, const long&) override { return kMouseEventHandled; }
    CMouseEventResult onMouseMoved(CPoint&, const long&) override { return kMouseEventHandled; }
    CLASS_METHODS(CTabBarButton, CMovieButton)
};

// Shows its own copy of a text instead of a number. It starts without a listener, so clicks are
// swallowed until one is set.
class CLabel : public CParamDisplay {
public:
    // Includes the terminating zero.
    static constexpr size_t kCapacity = 256;
    explicit CLabel(const CRect& size);
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    // Copies at most 255 bytes of text.
    void setLabel(const char* text);
    const char* getLabel() const { return label; }
    CLASS_METHODS(CLabel, CParamDisplay)

private:
    char label[kCapacity] = {};
};

// Drags are relative: the handle moves from where it stood and does not jump to the pointer.
class CVSlider : public CSlider {
public:
    CVSlider(const CRect& size, CControlListener* listener, long tag, long minPos, long maxPos, CBitmap* handle,
             CBitmap* background, const CPoint& offset, long style);
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override;
    CLASS_METHODS(CVSlider, CSlider)

private:
    // Pointer coordinate at which the handle would stand at the start of its travel.
    long delta = 0;
    // Value at the last anchor, or vmin - 1 before the first move of a press.
    float startValue = 0;
    long oldButton = 0;
    // Value last reported; each press sets it to -1 so that the first move on a 0 to 1 slider
    // reports.
    float lastValue = -1;
    // Pointer position along the travel, as a fraction, when startValue was taken.
    float anchorPos = 0;
    int lastHandlePixel = -1;
};

class CBitmapMenu : public COptionMenu {
public:
    CBitmapMenu(const CRect& size, CControlListener* listener, long tag, CBitmap* background, CBitmap* pressed,
                long style);
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CLASS_METHODS(CBitmapMenu, COptionMenu)

private:
    // Tested for null here to decide on a repaint; this class does not release it.
    CBitmap* pressed;
};

// Made to be the frame's modal view: a left click closes it and gives up its reference, so whoever
// opened it must not keep using the pointer.
class CBitmapView : public CView {
public:
    CBitmapView(const CRect& size, CBitmap* bitmap, uint8_t alpha, const CPoint& offset);
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CLASS_METHODS(CBitmapView, CView)

private:
    uint8_t alpha;
    CPoint offset;
};

}  // namespace VSTGUI
