/*
 * Turns mouse presses and drags into control values, hands them to the listener through
 * valueChanged, and paints the picture that fits the value. For the knob and the slider a press
 * stores the anchors of the drag, each move works out the value from them, and beginEdit and
 * endEdit bracket the gesture, so an early return after beginEdit has to close it. Switches, tabs,
 * labels and menus finish their work on the press and ask for no further mouse events. Values are
 * set first and reported second, because the listener reads them back from the control.
 */
#include "pravex/editor/Controls.h"

#include <Carbon/Carbon.h>

#include <cmath>
#include <cstring>

namespace VSTGUI {

// ---- CGuiKnob ----

CGuiKnob::CGuiKnob(const CRect& size, CControlListener* listener, long tag, CBitmap* bitmap, const CPoint& offset)
    : CAnimKnob(size, listener, tag, bitmap, offset)
{
    // The strip's height over the control's height gives the frame count: 640 over 40 is 16.
    // Without a bitmap or a height the count is 1, and FrameOf then returns 0.
    const CCoord h = size.height();
    frameHeight = static_cast<int>(h);
    numFrames = static_cast<int16_t>(bitmap && h > 0 ? static_cast<int>(bitmap->getHeight() / h) : 1);
    setZoomFactor(kFineFactor);
}

int CGuiKnob::FrameOf(float v) const
{
    // The second test is false for NaN alone, which must not reach the integer cast. With 16
    // frames 0.5 gives frame 8, and 1.0 gives 16, which is pulled back to 15.
    if (numFrames < 2 || !(v == v))
        return 0;
    int i = static_cast<int>(v * numFrames);
    if (i >= numFrames)
        i = numFrames - 1;
    return i < 0 ? 0 : i;
}

// Shares one default value with SetSpringBack, so the later enabling call decides it for both.
// Disabling leaves the default as it was.
void CGuiKnob::SetDoubleClickReset(bool enable, float value)
{
    doubleClickReset = enable;
    if (enable)
        setDefaultValue(value);
}

void CGuiKnob::SetSpringBack(bool enable, float value)
{
    springBack = enable;
    if (enable)
        setDefaultValue(value);
}

unsigned CGuiKnob::getTicks()
{
    // Converts ticks of 1/60 second to milliseconds: 90 ticks give 1500. The product is taken in
    // 64 bits because in 32 bits it would overflow after about 20 hours of ticks.
    return static_cast<unsigned>(static_cast<uint64_t>(TickCount()) * 1000 / 60);
}

void CGuiKnob::draw(CDrawContext* context)
{
    const float v = getValue();
    CPoint source(0, v < 0 ? 0 : static_cast<CCoord>(FrameOf(v) * frameHeight));
    if (pBackground) {
        CRect r = size;
        if (bTransparencyEnabled)
            pBackground->drawTransparent(context, r, source);
        else
            pBackground->draw(context, r, source);
    }
    valueToPoint(lastDrawnHandle);
    lastDrawnFrame = FrameOf(v);
    // The old value is thus the one last painted, and the mouse handlers compare against it to see
    // whether anything changed.
    setOldValue(v);
    setDirty(false);
}

CMouseEventResult CGuiKnob::onMouseDown(CPoint& where, const long& buttons)
{
    if (checkDefaultValue(buttons))
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    beginEdit();
    // doubleClicked lets a double click reset the knob once; the next press clears the flag and is
    // handled as an ordinary one even if it also counts as a double click.
    if ((buttons & kDoubleClick) && doubleClickReset && !doubleClicked) {
        doubleClicked = true;
        setValue(getDefaultValue());
        if (getValue() != getOldValue() && listener)
            listener->valueChanged(this);
        endEdit();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    doubleClicked = false;
    firstPoint = where;
    startValue = getOldValue();
    entryValue = getValue();
    range = dragRange;
    coef = (vmax - vmin) / range;
    lastPoint = CPoint(-1, -1);
    linearDrag = false;
    oldButton = buttons;
    const int32_t mode = getFrame() ? getFrame()->getKnobMode() : kCircularMode;
    // Alt swaps the frame's knob mode for this press: linear becomes circular and any other mode
    // becomes linear.
    const bool linear = (mode == kLinearMode) != ((buttons & kAlt) != 0);
    if (linear && (buttons & kLButton)) {
        // Shift lengthens the drag for the full range by the zoom factor, by default from 210 to
        // 840 pixels.
        if (buttons & kShift)
            range *= getZoomFactor();
        coef = (vmax - vmin) / range;
        // Makes the onMouseMoved call at the end return at once, so a linear press leaves the
        // value alone. In circular mode lastPoint stays at -1, -1 and the knob goes to the
        // pointer's angle.
        lastPoint = where;
        linearDrag = true;
    } else {
        CPoint p(where.h - size.left, where.v - size.top);
        startValue = valueFromPoint(p);
    }
    lastStep = -1;
    if (listener)
        listener->valueChanged(this);
    return onMouseMoved(where, buttons);
}

CMouseEventResult CGuiKnob::onMouseUp(CPoint&, const long&)
{
    // The return to the default is reported before endEdit so that it belongs to the same gesture.
    if (springBack) {
        setValue(getDefaultValue());
        if (listener)
            listener->valueChanged(this);
    }
    endEdit();
    return kMouseEventHandled;
}

CMouseEventResult CGuiKnob::onMouseMoved(CPoint& where, const long& buttons)
{
    if (!(buttons & kLButton) || (where.h == lastPoint.h && where.v == lastPoint.v))
        return kMouseEventHandled;
    // Stored before the circular branch shifts where in place, because the next move is compared
    // in unshifted coordinates.
    lastPoint = where;
    if (linearDrag) {
        // Right and up both raise the value: 21 pixels right and 21 up count as 42.
        const float diff = static_cast<float>((where.h - firstPoint.h) - (where.v - firstPoint.v));
        if (buttons != oldButton) {
            range = dragRange;
            if (buttons & kShift)
                range *= getZoomFactor();
            const float newCoef = (vmax - vmin) / range;
            // Moves the starting value so that a change of modifier causes no jump. From 0.3 with
            // diff 42 and coef 1/210 the value is 0.5; with Shift coef is 1/840, the start becomes
            // 0.45, and 0.45 + 0.05 is still 0.5.
            entryValue += (coef - newCoef) * diff;
            coef = newCoef;
            oldButton = buttons;
        }
        setValue(entryValue + diff * coef);
        bounceValue();
    } else {
        where.offset(-size.left, -size.top);
        const float v = valueFromPoint(where);
        // A jump of more than half the range means that the pointer crossed the gap between the
        // two ends, so the value is held at the end it came from. On a 0 to 1 knob, going from 0.9
        // to 0.1 gives 1. startValue keeps 0.9 meanwhile, so the hold ends once the pointer is
        // back within half a range.
        const float half = (vmax - vmin) / 2;
        if (startValue - v > half) {
            setValue(vmax);
        } else if (v - startValue > half) {
            setValue(vmin);
        } else {
            setValue(v);
            startValue = v;
        }
    }
    // Mode 1 reports on entering a new frame, with the frames spread evenly over 0 to 1: with 5
    // frames, 0.7 falls in frame 3 and is sent as 0.75.
    if (valueMode == 1) {
        const int i = FrameOf(getValue());
        if (i != lastStep) {
            setValue(numFrames > 1 ? static_cast<float>(i) / (numFrames - 1) : 0.f);
            lastStep = i;
            if (listener)
                listener->valueChanged(this);
        }
    } else if (getValue() != getOldValue() && listener) {
        listener->valueChanged(this);
    }
    if (getValue() == getOldValue())
        return kMouseEventHandled;
    const int frame = FrameOf(getValue());
    // Moves within one frame would paint the same picture, so they ask for no repaint.
    if (frame != lastFrame) {
        lastFrame = frame;
        invalid();
    }
    return kMouseEventHandled;
}

// ---- buttons ----

CNoteButton::CNoteButton(const CRect& size, CControlListener* listener, long tag, long frameHeight, CBitmap* bitmap,
                         const CPoint& offset)
    : CMovieButton(size, listener, tag, frameHeight, bitmap, offset)
{
}

CMouseEventResult CNoteButton::onMouseDown(CPoint& where, const long& buttons)
{
    if (!(buttons & kLButton))
        return kMouseEventNotHandled;
    if (fixedValue) {
        setValue(1.f);
    } else {
        // Pointer positions are whole pixels, so the top row is the top edge and the bottom row
        // (bottom - 1) the bottom edge.
        const CCoord rows = size.bottom - size.top - 1;
        // On a button 101 pixels high, row 50 gives 0.5. The floor of 0.01 keeps a press on the
        // top row above 0, which onMouseUp needs in order to report the release. A button one
        // pixel high gives 1.
        const float r = rows > 0 ? static_cast<float>(where.v - size.top) / static_cast<float>(rows) : 1.f;
        setValue(r < 0.01f ? 0.01f : (r < 1.f ? r : 1.f));
    }
    if (listener)
        listener->valueChanged(this);
    if (isDirty())
        invalid();
    return kMouseEventHandled;
}

CMouseEventResult CNoteButton::onMouseUp(CPoint&, const long&)
{
    if (getValue() > 0) {
        setValue(0);
        if (listener)
            listener->valueChanged(this);
    }
    return kMouseEventHandled;
}

// The split point is the centre rounded up, taken from the size at construction: left 10 and right
// 31 give 21.
CSwitchButton::CSwitchButton(const CRect& size, CControlListener* listener, long tag, long frameHeight,
                             CBitmap* bitmap, const CPoint& offset)
    : CMovieButton(size, listener, tag, frameHeight, bitmap, offset),
      splitPoint(static_cast<CCoord>((static_cast<long>(size.left) + static_cast<long>(size.right) + 1) / 2),
                 static_cast<CCoord>((static_cast<long>(size.top) + static_cast<long>(size.bottom) + 1) / 2))
{
}

void CSwitchButton::draw(CDrawContext* context)
{
    bounceValue();
    if (pBackground) {
        CRect r = size;
        // The picture for on lies one image height below the picture for off.
        CPoint source(offset.h, offset.v + (getValue() >= 0.5f ? heightOfOneImage : 0));
        if (bTransparencyEnabled)
            pBackground->drawTransparent(context, r, source);
        else
            pBackground->draw(context, r, source);
    }
    buttonState = getValue();
    setOldValue(getValue());
    setDirty(false);
}

CMouseEventResult CSwitchButton::onMouseDown(CPoint& where, const long& buttons)
{
    if (!(buttons & kLButton))
        return kMouseEventNotHandled;
    const float before = getValue();
    if (switchMode == 0) {
        setValue(before >= 0.5f ? 0.f : 1.f);
    } else if (switchMode == 1) {
        // Mode 1 makes the left half the off side and the right half the on side, so a click on
        // the side already chosen changes and reports nothing.
        if (where.h < splitPoint.h && before >= 0.5f)
            setValue(0.f);
        else if (where.h >= splitPoint.h && before < 0.5f)
            setValue(1.f);
    }
    if (getValue() != before && listener) {
        beginEdit();
        listener->valueChanged(this);
        endEdit();
    }
    if (isDirty())
        invalid();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

CTabBarButton::CTabBarButton(const CRect& size, CControlListener* listener, long tag, long frameHeight,
                             CBitmap* bitmap, const CPoint& offset)
    : CMovieButton(size, listener, tag, frameHeight, bitmap, offset)
{
}

// Leaves its own value alone; whoever listens lights the chosen button and unlights the old one.
CMouseEventResult CTabBarButton::onMouseDown(CPoint&, const long& buttons)
{
    if (!(buttons & kLButton))
        return kMouseEventNotHandled;
    if (listener)
        listener->valueChanged(this);
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

// ---- CLabel ----

CLabel::CLabel(const CRect& size) : CParamDisplay(size, nullptr, 0) {}

void CLabel::setLabel(const char* text)
{
    if (!text)
        text = "";
    // Cutting the text before comparing means that a long text set twice still counts as unchanged
    // and causes no repaint. strncpy adds no terminator when the text fills the space, so the last
    // byte is set by hand.
    char copy[kCapacity];
    std::strncpy(copy, text, kCapacity - 1);
    copy[kCapacity - 1] = 0;
    if (std::strcmp(copy, label) != 0) {
        std::memcpy(label, copy, kCapacity);
        setDirty(true);
    }
}

void CLabel::draw(CDrawContext* context)
{
    drawText(context, label);
    setDirty(false);
}

CMouseEventResult CLabel::onMouseDown(CPoint&, const long& buttons)
{
    if (!(buttons & kLButton))
        return kMouseEventNotHandled;
    if (listener)
        listener->valueChanged(this);
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

// ---- CVSlider ----

CVSlider::CVSlider(const CRect& size, CControlListener* listener, long tag, long minPos, long maxPos,
                   CBitmap* handle, CBitmap* background, const CPoint& offset, long style)
    : CSlider(size, listener, tag, minPos, maxPos, handle, background, offset, style | kVertical)
{
}

// Takes hold of the handle and records where it was gripped; with bFreeClick off, a press outside
// the handle is refused before any edit is opened.
CMouseEventResult CVSlider::onMouseDown(CPoint& where, const long& buttons)
{
    if (!(buttons & kLButton))
        return kMouseEventNotHandled;
    const bool horizontal = (style & kHorizontal) != 0 && !(style & kVertical);
    delta = static_cast<long>(horizontal ? size.left + offsetHandle.h : size.top + offsetHandle.v);
    const CCoord length = horizontal ? widthOfSlider : heightOfSlider;
    if (!bFreeClick) {
        // Finds the handle's place along its travel, measured from the other end unless the style
        // has kLeft or kTop: value 0.25 over 80 pixels then gives 60 pixels from the top.
        const float f = (style & (kLeft | kTop)) ? getValue() : 1.f - getValue();
        const CCoord along = static_cast<CCoord>(static_cast<int>(f * rangeHandle));
        CRect handle;
        if (horizontal) {
            handle.left = size.left + offsetHandle.h + along;
            handle.top = size.top + offsetHandle.v;
        } else {
            handle.left = size.left + offsetHandle.h;
            handle.top = size.top + offsetHandle.v + along;
        }
        handle.right = handle.left + widthOfSlider;
        handle.bottom = handle.top + heightOfSlider;
        if (where.h < handle.left || where.h > handle.right || where.v < handle.top || where.v > handle.bottom)
            return kMouseEventNotHandled;
        delta += static_cast<long>(horizontal ? where.h - handle.left : where.v - handle.top);
    } else {
        delta += static_cast<long>(length / 2 - 1);
    }
    // vmin - 1 marks the anchors as not yet taken; the next onMouseMoved sees it and takes them.
    startValue = vmin - 1;
    lastValue = -1;
    oldButton = buttons;
    beginEdit();
    if (checkDefaultValue(buttons)) {
        endEdit();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    // With Shift held, nothing is reported until the pointer moves.
    if (buttons & kShift)
        return kMouseEventHandled;
    return onMouseMoved(where, buttons);
}

CMouseEventResult CVSlider::onMouseUp(CPoint&, const long&)
{
    endEdit();
    return kMouseEventHandled;
}

CMouseEventResult CVSlider::onMouseMoved(CPoint& where, const long& buttons)
{
    if (!(buttons & kLButton))
        return kMouseEventHandled;
    const bool horizontal = (style & kHorizontal) != 0 && !(style & kVertical);
    const double along = horizontal ? where.h : where.v;
    float pos = rangeHandle > 0 ? static_cast<float>((along - delta) / rangeHandle) : 0.f;
    if (style & (kRight | kBottom))
        pos = 1.f - pos;
    // Also taken again when buttons or modifiers change, so that switching between coarse and fine
    // does not make the handle jump.
    if (startValue == vmin - 1 || buttons != oldButton) {
        anchorPos = pos;
        startValue = (getValue() - vmin) / (vmax - vmin);
        oldButton = buttons;
    }
    // The handle follows at a third of the pointer's travel, or a twelfth with Shift. On a 0 to 1
    // slider with 90 pixels of travel, 36 pixels change the value by about 0.133, or 0.033.
    setValue(startValue + (pos - anchorPos) / ((buttons & kShift) ? 12.f : 3.f));
    bounceValue();
    if (getValue() == lastValue)
        return kMouseEventHandled;
    lastValue = getValue();
    if (listener)
        listener->valueChanged(this);
    // The listener hears every new value, but a repaint is requested only when the handle moves by
    // a whole pixel.
    const int pixel = static_cast<int>(getValue() * rangeHandle);
    if (pixel != lastHandlePixel) {
        lastHandlePixel = pixel;
        invalid();
    }
    return kMouseEventHandled;
}

// ---- CBitmapMenu, CBitmapView ----

CBitmapMenu::CBitmapMenu(const CRect& size, CControlListener* listener, long tag, CBitmap* background,
                         CBitmap* pressed, long style)
    : COptionMenu(size, listener, tag, background, pressed, style), pressed(pressed)
{
}

CMouseEventResult CBitmapMenu::onMouseDown(CPoint&, const long& buttons)
{
    lastButton = buttons;
    if (!(buttons & (kLButton | kRButton | kApple)))
        return kMouseEventNotHandled;
    beginEdit();
    // Asked for before the menu takes the focus, so that the pressed picture can appear.
    if (pressed)
        invalid();
    takeFocus();
    if (isDirty())
        invalid();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

CBitmapView::CBitmapView(const CRect& size, CBitmap* bitmap, uint8_t alpha, const CPoint& offset)
    : CView(size), alpha(alpha), offset(offset)
{
    setBackground(bitmap);
    setTransparency(alpha != 255);
}

// Alpha 255 draws opaque and 1 to 254 blends. Alpha 0 does not hide the bitmap but draws it with
// its transparent colour left out.
void CBitmapView::draw(CDrawContext* context)
{
    if (pBackground) {
        CRect r = size;
        if (!getTransparency())
            pBackground->draw(context, r, offset);
        else if (alpha != 0)
            pBackground->drawAlphaBlend(context, r, offset, alpha);
        else
            pBackground->drawTransparent(context, r, offset);
    }
    setDirty(false);
}

// A click closes the frame's modal view, which this view is, and releases it: nothing of this
// object may be touched after forget().
CMouseEventResult CBitmapView::onMouseDown(CPoint&, const long& buttons)
{
    if (!(buttons & kLButton))
        return kMouseEventNotHandled;
    if (CFrame* f = getFrame()) {
        // The modal view's area is marked for repaint while the frame still knows the view.
        if (CView* modal = f->getModalView())
            modal->invalid();
        f->setDirty(true);
        f->setModalView(nullptr);
    }
    forget();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

}  // namespace VSTGUI
