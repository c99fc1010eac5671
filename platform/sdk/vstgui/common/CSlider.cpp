/*
 * A slider that moves a handle bitmap along one axis and converts between pixels of travel and a
 * value. Drawing and hit testing both get the handle's place from the same value-to-rectangle
 * calculation. A press fixes where on the handle the pointer holds it and opens an edit, moves
 * turn the pointer position back into a value, and the release closes the edit.
 */
#include "CControls.h"

BEGIN_NAMESPACE_VSTGUI

CSlider::CSlider(const CRect& size, CControlListener* listener, long tag, long iMinPos, long iMaxPos, CBitmap* handle,
                 CBitmap* background, const CPoint& offset, const long style)
    : CControl(size, listener, tag, background), offset(offset), style(style) {
    setHandle(handle);
    // The positions arrive in the same coordinates as size and are stored relative to the view's
    // edge. With size.left 20 and iMinPos 25, the handle's travel starts 5 into the view.
    if (style & kHorizontal) {
        minPos = iMinPos - size.left;
        offsetHandle = CPoint(minPos, 0);
    } else {
        minPos = iMinPos - size.top;
        offsetHandle = CPoint(0, minPos);
    }
    rangeHandle = iMaxPos - iMinPos;
    // A travel of 0 leaves the handle in place, and onMouseMoved() then avoids dividing by it.
    if (rangeHandle < 0) rangeHandle = 0;
    setWheelInc(0.1f);
}

CSlider::CSlider(const CSlider& s)
    : CControl(s),
      offset(s.offset),
      offsetHandle(s.offsetHandle),
      pHandle(s.pHandle),
      style(s.style),
      widthOfSlider(s.widthOfSlider),
      heightOfSlider(s.heightOfSlider),
      rangeHandle(s.rangeHandle),
      minPos(s.minPos),
      zoomFactor(s.zoomFactor),
      bFreeClick(s.bFreeClick),
      bDrawTransparentEnabled(s.bDrawTransparentEnabled) {
    if (pHandle) pHandle->remember();
}

CSlider::~CSlider() {
    if (pHandle) pHandle->forget();
}

void CSlider::setHandle(CBitmap* handle) {
    if (handle) handle->remember();
    if (pHandle) pHandle->forget();
    pHandle = handle;
    // At least 1 in each direction, so the handle rectangle has an area even without a bitmap.
    widthOfSlider = handle && handle->getWidth() > 0 ? handle->getWidth() : 1;
    heightOfSlider = handle && handle->getHeight() > 0 ? handle->getHeight() : 1;
}

CRect CSlider::handleRect(float v) const {
    float range = vmax - vmin;
    float n = range > 0 ? (v - vmin) / range : 0.f;
    if (!(n >= 0.f)) n = 0.f;
    if (n > 1.f) n = 1.f;
    // With kLeft or kTop the minimum lies at the start of the travel, otherwise at its far end.
    // For a travel of 100 and a value a quarter up the range, the handle is 25 or 75 along.
    float f = (style & (kLeft | kTop)) ? n : 1.f - n;
    CCoord along = static_cast<CCoord>(f * static_cast<float>(rangeHandle));
    CRect r(size.left + offsetHandle.h, size.top + offsetHandle.v, 0, 0);
    if (style & kHorizontal)
        r.left += along;
    else
        r.top += along;
    r.right = r.left + widthOfSlider;
    r.bottom = r.top + heightOfSlider;
    return r;
}

void CSlider::draw(CDrawContext* context) {
    if (pBackground) {
        CRect r = size;
        if (bTransparencyEnabled)
            pBackground->drawTransparent(context, r, offset);
        else
            pBackground->draw(context, r, offset);
    }
    if (pHandle) {
        CRect h = handleRect(getValue());
        // The handle is clipped to the view, and the source point skips the part cut off. If it
        // starts 3 above the view, drawing begins at row 3 of the bitmap.
        h.bound(size);
        CRect r = handleRect(getValue());
        CPoint src(h.left - r.left, h.top - r.top);
        if (bDrawTransparentEnabled)
            pHandle->drawTransparent(context, h, src);
        else
            pHandle->draw(context, h, src);
    }
    setDirty(false);
}

CMouseEventResult CSlider::onMouseDown(CPoint& where, const long& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    CRect h = handleRect(getValue());
    bool horizontal = (style & kHorizontal) != 0;
    // Holding the handle keeps the grabbed spot under the pointer, so a press alone does not make
    // it jump. A free click elsewhere brings the handle's middle to the pointer.
    if (bFreeClick || h.pointInside(where)) {
        // delta: the pointer position that puts the handle's start at the start of the travel.
        if (h.pointInside(where))
            delta = horizontal ? size.left + offsetHandle.h + (where.h - h.left) : size.top + offsetHandle.v + (where.v - h.top);
        else
            delta = horizontal ? size.left + offsetHandle.h + widthOfSlider / 2 : size.top + offsetHandle.v + heightOfSlider / 2;
    } else {
        return kMouseEventNotHandled;
    }
    // Must come before beginEdit(), because no mouse-up follows to end the edit.
    if (checkDefaultValue(buttons)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    oldVal = getValue();
    oldButton = buttons;
    beginEdit();
    return onMouseMoved(where, buttons);
}

CMouseEventResult CSlider::onMouseMoved(CPoint& where, const long& buttons) {
    if (!(buttons & kLButton)) return kMouseEventHandled;
    if (buttons != oldButton) {  // Shift changed: the slow drag starts from here
        oldVal = getValue();
        oldButton = buttons;
    }
    float before = getValue();
    CCoord pos = (style & kHorizontal) ? where.h : where.v;
    // A pointer beyond the travel gives a fraction outside 0 to 1, which is why bounceValue()
    // follows setValue().
    float f = rangeHandle > 0 ? static_cast<float>(pos - delta) / static_cast<float>(rangeHandle) : 0.f;
    if (!(style & (kLeft | kTop))) f = 1.f - f;
    float v = vmin + f * (vmax - vmin);
    // With zoomFactor 10 and a drag started at 0.5, a pointer at 0.7 gives 0.52.
    if (buttons & kShift) v = oldVal + (v - oldVal) / zoomFactor;
    setValue(v);
    bounceValue();
    if (getValue() != before) notifyValueChanged();
    if (isDirty()) invalid();
    return kMouseEventHandled;
}

CMouseEventResult CSlider::onMouseUp(CPoint& where, const long& buttons) {
    endEdit();
    return kMouseEventHandled;
}

bool CSlider::onWheel(const CPoint& where, const float& distance, const long& buttons) {
    if (!bMouseEnabled) return false;
    float before = getValue();
    float step = (buttons & kShift) ? 0.1f * wheelInc : wheelInc;
    // The step is a share of the range: distance 1 with wheelInc 0.1 moves a 0 to 10 slider by 1,
    // or by 0.1 with Shift.
    setValue(before + distance * step * (vmax - vmin));
    bounceValue();
    if (getValue() != before) {
        beginEdit();
        notifyValueChanged();
        endEdit();
        invalid();
    }
    return true;
}

// Forces the axis bits whatever style is passed, since the base class chooses its axis by
// kHorizontal alone.
CVerticalSlider::CVerticalSlider(const CRect& size, CControlListener* listener, long tag, long iMinPos, long iMaxPos,
                                 CBitmap* handle, CBitmap* background, const CPoint& offset, const long style)
    : CSlider(size, listener, tag, iMinPos, iMaxPos, handle, background, offset, (style & ~kHorizontal) | kVertical) {}

// Sets kHorizontal and clears kVertical, while other style bits such as kLeft pass through.
CHorizontalSlider::CHorizontalSlider(const CRect& size, CControlListener* listener, long tag, long iMinPos, long iMaxPos,
                                     CBitmap* handle, CBitmap* background, const CPoint& offset, const long style)
    : CSlider(size, listener, tag, iMinPos, iMaxPos, handle, background, offset, (style & ~kVertical) | kHorizontal) {}

END_NAMESPACE_VSTGUI
