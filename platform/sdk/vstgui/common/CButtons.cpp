/*
 * Implements clickable buttons and switches that show one frame of a picture whose frames are
 * stacked top to bottom. Each draw method picks the frame from the control's value and passes its
 * position to drawFrame. The mouse handlers turn the pointer into a value, store it with setValue,
 * tell the listener through notifyValueChanged and ask for a redraw with invalid. Controls that
 * follow the mouse open an edit in onMouseDown and close it in onMouseUp, so the two must come in
 * pairs; COnOffButton completes its edit within the press.
 */
#include "CControls.h"

BEGIN_NAMESPACE_VSTGUI

namespace {

// The point where is the frame's corner inside the picture, not on screen. The rectangle is copied
// because the bitmap's draw methods take a non-const reference. A control without a bitmap draws
// nothing.
void drawFrame(CBitmap* bitmap, CDrawContext* context, const CRect& size, CPoint where, bool transparent) {
    if (!bitmap) return;
    CRect r = size;
    if (transparent)
        bitmap->drawTransparent(context, r, where);
    else
        bitmap->draw(context, r, where);
}

}  // namespace

// ---- COnOffButton -------------------------------------------------------------------------------

COnOffButton::COnOffButton(const CRect& size, CControlListener* listener, long tag, CBitmap* background, long style)
    : CControl(size, listener, tag, background), style(style) {}

void COnOffButton::draw(CDrawContext* context) {
    // The lower frame shows only above the middle of the range: with 0..1, a value of 0.5 shows
    // the upper frame and 0.6 the lower. Frames are as high as the control itself.
    CCoord off = getValue() > 0.5f * (vmin + vmax) ? size.height() : 0;
    drawFrame(pBackground, context, size, CPoint(0, off), bTransparencyEnabled);
    setDirty(false);
}

CMouseEventResult COnOffButton::onMouseDown(CPoint& where, const long& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    // Any value other than vmax goes to vmax, so from 0.3 the first press gives 1 and the second
    // 0.
    setValue(getValue() == vmax ? vmin : vmax);
    invalid();
    beginEdit();
    // The style decides whether doIdleStuff runs before or after the listener hears of the change;
    // with any other style it does not run here.
    if (style == kPreListenerUpdate) doIdleStuff();
    notifyValueChanged();
    if (style == kPostListenerUpdate) doIdleStuff();
    endEdit();
    // The value is set and the edit closed by now, so the press needs no move or up event.
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

// ---- CKickButton --------------------------------------------------------------------------------

CKickButton::CKickButton(const CRect& size, CControlListener* listener, long tag, CCoord heightOfOneImage,
                         CBitmap* background, const CPoint& offset)
    : CControl(size, listener, tag, background), offset(offset), heightOfOneImage(heightOfOneImage) {}

void CKickButton::draw(CDrawContext* context) {
    // The frame step is heightOfOneImage, not the control's height. With offset.v 10 and an image
    // height of 20, the frames start at 10 and 30.
    CPoint where(offset.h, offset.v + (getValue() > 0.5f * (vmin + vmax) ? heightOfOneImage : 0));
    drawFrame(pBackground, context, size, where, bTransparencyEnabled);
    setDirty(false);
}

CMouseEventResult CKickButton::onMouseDown(CPoint& where, const long& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    beginEdit();
    // The value is vmax only while the button is held; onMouseUp takes it back to vmin, so a
    // normal click notifies the listener twice.
    setValue(vmax);
    notifyValueChanged();
    if (isDirty()) invalid();
    return kMouseEventHandled;
}

CMouseEventResult CKickButton::onMouseMoved(CPoint& where, const long& buttons) {
    if (!(buttons & kLButton)) return kMouseEventHandled;
    // Dragging off the button releases it and dragging back presses it again; the listener hears
    // only of actual changes.
    float v = size.pointInside(where) ? vmax : vmin;
    if (v != getValue()) {
        setValue(v);
        notifyValueChanged();
        invalid();
    }
    return kMouseEventHandled;
}

CMouseEventResult CKickButton::onMouseUp(CPoint& where, const long& buttons) {
    // If the pointer was already outside, onMouseMoved has reset the value, and a second
    // notification is avoided. The edit is closed in either case.
    if (getValue() != vmin) {
        setValue(vmin);
        notifyValueChanged();
        invalid();
    }
    endEdit();
    return kMouseEventHandled;
}

// ---- CMovieButton -------------------------------------------------------------------------------

CMovieButton::CMovieButton(const CRect& size, CControlListener* listener, long tag, CCoord heightOfOneImage,
                           CBitmap* background, const CPoint& offset)
    : CControl(size, listener, tag, background), offset(offset), heightOfOneImage(heightOfOneImage) {}

void CMovieButton::draw(CDrawContext* context) {
    // Unlike the on/off and kick buttons, anything above vmin shows the second frame, so 0.1 in a
    // 0..1 range already does.
    CPoint where(offset.h, offset.v + (getValue() > vmin ? heightOfOneImage : 0));
    drawFrame(pBackground, context, size, where, bTransparencyEnabled);
    setDirty(false);
}

CMouseEventResult CMovieButton::onMouseDown(CPoint& where, const long& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    beginEdit();
    // Keeps the value from before the press, which onMouseMoved needs to undo the toggle when the
    // pointer leaves.
    buttonState = getValue();
    setValue(buttonState == vmax ? vmin : vmax);
    notifyValueChanged();
    if (isDirty()) invalid();
    return kMouseEventHandled;
}

CMouseEventResult CMovieButton::onMouseMoved(CPoint& where, const long& buttons) {
    if (!(buttons & kLButton)) return kMouseEventHandled;
    // Worked out from the saved value, not the current one, so repeated moves do not flip it back
    // and forth. Pressed at 1 in a 0..1 range, the button goes to 0, returns to 1 outside and to 0
    // on re-entry.
    float toggled = buttonState == vmax ? vmin : vmax;
    float v = size.pointInside(where) ? toggled : buttonState;
    if (v != getValue()) {
        setValue(v);
        notifyValueChanged();
        invalid();
    }
    return kMouseEventHandled;
}

// The last move already left the right value: the toggled one inside, the old one outside. Only
// the edit remains to be closed.
CMouseEventResult CMovieButton::onMouseUp(CPoint& where, const long& buttons) {
    endEdit();
    return kMouseEventHandled;
}

// ---- CRockerSwitch ------------------------------------------------------------------------------

CRockerSwitch::CRockerSwitch(const CRect& size, CControlListener* listener, long tag, CCoord heightOfOneImage,
                             CBitmap* background, const CPoint& offset, const long style)
    : CControl(size, listener, tag, background), offset(offset), heightOfOneImage(heightOfOneImage), style(style) {
    // The switch has three values, -1, 0 and 1, and rests at 0. The wheel increment of 1 matches
    // the distance between them.
    vmin = -1.f;
    vmax = 1.f;
    value = 0.f;
    oldValue = 0.f;
    setWheelInc(1.f);
}

// A point outside gives the rest value 0. Inside, the middle line belongs to the second half: for
// a vertical switch with top 0 and height 40, 19 gives -1 and 20 gives 1. A style without the
// kVertical bit is split left to right.
float CRockerSwitch::valueForPoint(const CPoint& where) const {
    if (!size.pointInside(where)) return 0.f;
    if (style & kVertical) return where.v < size.top + size.height() / 2 ? -1.f : 1.f;
    return where.h < size.left + size.width() / 2 ? -1.f : 1.f;
}

void CRockerSwitch::draw(CDrawContext* context) {
    float v = getValue();
    // Values -1, 0 and 1 select frames 0, 1 and 2, so the picture must hold the rest position in
    // the middle.
    long frame = v < -0.5f ? 0 : v > 0.5f ? 2 : 1;
    drawFrame(pBackground, context, size, CPoint(offset.h, offset.v + frame * heightOfOneImage), bTransparencyEnabled);
    setDirty(false);
}

CMouseEventResult CRockerSwitch::onMouseDown(CPoint& where, const long& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    beginEdit();
    setValue(valueForPoint(where));
    notifyValueChanged();
    if (isDirty()) invalid();
    return kMouseEventHandled;
}

CMouseEventResult CRockerSwitch::onMouseMoved(CPoint& where, const long& buttons) {
    if (!(buttons & kLButton)) return kMouseEventHandled;
    float v = valueForPoint(where);
    if (v != getValue()) {
        setValue(v);
        notifyValueChanged();
        invalid();
    }
    return kMouseEventHandled;
}

CMouseEventResult CRockerSwitch::onMouseUp(CPoint& where, const long& buttons) {
    // The switch springs back on release, and the listener is told even if the pointer had already
    // left and the value was 0.
    setValue(0.f);
    notifyValueChanged();
    if (isDirty()) invalid();
    endEdit();
    return kMouseEventHandled;
}

// ---- Vertical and horizontal switches -----------------------------------------------------------------

namespace {

// Divides the length into equal parts and returns the index of the part holding pos, clamped to
// 0..positions - 1. With start 10, length 100 and 4 positions, 60 gives 50 * 4 / 100 = 2, while
// 110 gives 4 and is cut to 3. No positions or no length gives 0.
long positionAlong(CCoord pos, CCoord start, CCoord length, long positions) {
    if (positions < 1 || length <= 0) return 0;
    long p = static_cast<long>(((pos - start) * positions) / length);
    if (pos < start) p = 0;
    return p < 0 ? 0 : p >= positions ? positions - 1 : p;
}

// Spreads the positions evenly over 0..1 with both ends included: 4 positions give 0, 1/3, 2/3 and
// 1. A single position gives 0, which avoids dividing by zero.
float valueOfPosition(long position, long positions) {
    return positions > 1 ? static_cast<float>(position) / static_cast<float>(positions - 1) : 0.f;
}

// Rounds to the nearest frame: with 4 frames, the middle of the range gives 0.5 * 3 + 0.5 = 2. An
// empty or reversed range selects frame 0.
long frameOfValue(float value, float vmin, float vmax, long frames) {
    if (frames < 2) return 0;
    float range = vmax - vmin;
    float n = range > 0 ? (value - vmin) / range : 0.f;
    // The negated test also turns NaN into 0, since converting NaN to long is undefined.
    if (!(n >= 0.f)) n = 0.f;
    if (n > 1.f) n = 1.f;
    long f = static_cast<long>(n * static_cast<float>(frames - 1) + 0.5f);
    return f < frames ? f : frames - 1;
}

}  // namespace

// subPixmaps counts the frames used for drawing and iMaxPositions the steps used by the mouse, so
// the two may differ.
CSwitchBase::CSwitchBase(bool horizontal, const CRect& size, CControlListener* listener, long tag, long subPixmaps,
                         CCoord heightOfOneImage, long iMaxPositions, CBitmap* background, const CPoint& offset)
    : CControl(size, listener, tag, background),
      offset(offset),
      subPixmaps(subPixmaps),
      heightOfOneImage(heightOfOneImage),
      iMaxPositions(iMaxPositions),
      horizontal(horizontal) {}

CSwitchBase::CSwitchBase(bool horizontal, const CRect& size, CControlListener* listener, long tag,
                         CBitmap* background, const CPoint& offset)
    : CControl(size, listener, tag, background),
      offset(offset),
      heightOfOneImage(size.height()),
      horizontal(horizontal) {
    // One frame is as high as the control, so a picture of height 120 on a control of height 30
    // gives 4 frames and 4 positions. Without a background or height both counts are 0, and the
    // helpers then answer frame 0 and position 0.
    subPixmaps = background && size.height() > 0 ? static_cast<long>(background->getHeight() / size.height()) : 0;
    iMaxPositions = subPixmaps;
}

long CSwitchBase::positionForPoint(const CPoint& where) const {
    return horizontal ? positionAlong(where.h, size.left, size.width(), iMaxPositions)
                      : positionAlong(where.v, size.top, size.height(), iMaxPositions);
}

void CSwitchBase::draw(CDrawContext* context) {
    long frame = frameOfValue(getValue(), vmin, vmax, subPixmaps);
    drawFrame(pBackground, context, size, CPoint(offset.h, offset.v + frame * heightOfOneImage), bTransparencyEnabled);
    setDirty(false);
}

CMouseEventResult CSwitchBase::onMouseDown(CPoint& where, const long& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    // This return comes before beginEdit, because no up event will follow to close an edit.
    if (checkDefaultValue(buttons)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    beginEdit();
    // The press itself sets a value, through the same path as a drag.
    return onMouseMoved(where, buttons);
}

CMouseEventResult CSwitchBase::onMouseMoved(CPoint& where, const long& buttons) {
    if (!(buttons & kLButton)) return kMouseEventHandled;
    // Position 2 of 4 in a 0..1 range gives about 0.667. Moves within one position compute the
    // same float again, so the exact comparison keeps them from notifying the listener.
    float v = vmin + valueOfPosition(positionForPoint(where), iMaxPositions) * (vmax - vmin);
    if (v != getValue()) {
        setValue(v);
        notifyValueChanged();
        if (isDirty()) invalid();
    }
    return kMouseEventHandled;
}

CMouseEventResult CSwitchBase::onMouseUp(CPoint& where, const long& buttons) {
    endEdit();
    return kMouseEventHandled;
}

// Passing false makes the base measure the pointer from the top edge.
CVerticalSwitch::CVerticalSwitch(const CRect& size, CControlListener* listener, long tag, long subPixmaps,
                                 CCoord heightOfOneImage, long iMaxPositions, CBitmap* background, const CPoint& offset)
    : CSwitchBase(false, size, listener, tag, subPixmaps, heightOfOneImage, iMaxPositions, background, offset) {}

CVerticalSwitch::CVerticalSwitch(const CRect& size, CControlListener* listener, long tag, CBitmap* background,
                                 const CPoint& offset)
    : CSwitchBase(false, size, listener, tag, background, offset) {}

// Passing true makes the base measure the pointer from the left edge; the frames are still stacked
// top to bottom in the picture.
CHorizontalSwitch::CHorizontalSwitch(const CRect& size, CControlListener* listener, long tag, long subPixmaps,
                                     CCoord heightOfOneImage, long iMaxPositions, CBitmap* background,
                                     const CPoint& offset)
    : CSwitchBase(true, size, listener, tag, subPixmaps, heightOfOneImage, iMaxPositions, background, offset) {}

CHorizontalSwitch::CHorizontalSwitch(const CRect& size, CControlListener* listener, long tag, CBitmap* background,
                                     const CPoint& offset)
    : CSwitchBase(true, size, listener, tag, background, offset) {}

END_NAMESPACE_VSTGUI
