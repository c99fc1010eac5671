/*
 * Rotary controls that turn mouse drags and wheel steps into a value between vmin and vmax. A
 * press opens an edit, picks linear or circular tracking and hands over to the move handler, which
 * sets the value, tells the listener and asks for a redraw; the release closes the edit. Circular
 * tracking and handle drawing share one angle mapping, used in opposite directions. The animated
 * variant inherits all the input handling and replaces only the drawing, picking one image from a
 * vertical strip.
 */
#include "CControls.h"

#include <cmath>

BEGIN_NAMESPACE_VSTGUI

namespace {
constexpr double kPi = 3.14159265358979323846;
}

// ---- CKnob --------------------------------------------------------------------------------------

CKnob::CKnob(const CRect& size, CControlListener* listener, long tag, CBitmap* background, CBitmap* handle,
             const CPoint& offset)
    : CControl(size, listener, tag, background), offset(offset) {
    setHandleBitmap(handle);
    setWheelInc(0.1f);
}

// The copy shares the handle bitmap, so it takes its own reference to match the forget() in the
// destructor.
CKnob::CKnob(const CKnob& k)
    : CControl(k),
      offset(k.offset),
      pHandle(k.pHandle),
      inset(k.inset),
      startAngle(k.startAngle),
      rangeAngle(k.rangeAngle),
      zoomFactor(k.zoomFactor),
      colorHandle(k.colorHandle),
      colorShadowHandle(k.colorShadowHandle) {
    if (pHandle) pHandle->remember();
}

CKnob::~CKnob() {
    if (pHandle) pHandle->forget();
}

// The new bitmap is remembered before the old one is forgotten, so setting the same bitmap again
// cannot drop its last reference. Null removes the handle, and drawHandle() then draws a line
// instead.
void CKnob::setHandleBitmap(CBitmap* bitmap) {
    if (bitmap) bitmap->remember();
    if (pHandle) pHandle->forget();
    pHandle = bitmap;
}

// Gives the handle's centre relative to the view's top left corner, not in frame coordinates.
// Angles are in degrees and grow clockwise, because v grows downwards; inset pulls the point in
// from the edge.
void CKnob::valueToPoint(CPoint& point) const {
    double a = (startAngle + getValueNormalized() * rangeAngle) * kPi / 180.0;
    double rx = size.width() / 2.0 - inset, ry = size.height() / 2.0 - inset;
    point.h = static_cast<CCoord>(std::lround(size.width() / 2.0 + std::cos(a) * rx));
    point.v = static_cast<CCoord>(std::lround(size.height() / 2.0 + std::sin(a) * ry));
}

// The inverse of valueToPoint(), using only the direction from the centre, so the distance does
// not matter. The point must be relative to the view.
float CKnob::valueFromPoint(CPoint& point) const {
    double dx = point.h - size.width() / 2.0, dy = point.v - size.height() / 2.0;
    double a = std::atan2(dy, dx) * 180.0 / kPi;  // screen angle, clockwise from 3 o'clock
    // Adding 720 keeps the fmod argument positive. With startAngle 135 and rangeAngle 270, a point
    // straight up has a = -90, so rel = 495 mod 360 = 135 and n = 0.5.
    double rel = std::fmod(a - startAngle + 720.0, 360.0);
    double n;
    if (rel <= rangeAngle)
        n = rangeAngle > 0 ? rel / rangeAngle : 0.0;
    else
        n = rel - rangeAngle < (360.0 - rangeAngle) / 2.0 ? 1.0 : 0.0;  // dead zone: the nearer end
    return static_cast<float>(vmin + n * (vmax - vmin));
}

void CKnob::drawHandle(CDrawContext* context) {
    CPoint p;
    valueToPoint(p);
    CPoint origin(size.left, size.top);
    CPoint centre(size.width() / 2, size.height() / 2);
    if (pHandle) {
        CCoord w = pHandle->getWidth(), h = pHandle->getHeight();
        CRect r(origin.h + p.h - w / 2, origin.v + p.v - h / 2, 0, 0);
        r.right = r.left + w;
        r.bottom = r.top + h;
        pHandle->drawTransparent(context, r);
    } else {
        // The context is shared with other drawing, so its mode and frame colour are put back
        // afterwards. The shadow goes first, one pixel right and down, so that the handle line
        // lies over it.
        CDrawMode keep = context->getDrawMode();
        CColor frameKeep = context->getFrameColor();
        context->setDrawMode(kAntialias);
        context->setFrameColor(colorShadowHandle);
        context->drawLine(CPoint(origin.h + centre.h + 1, origin.v + centre.v + 1),
                          CPoint(origin.h + p.h + 1, origin.v + p.v + 1));
        context->setFrameColor(colorHandle);
        context->drawLine(CPoint(origin.h + centre.h, origin.v + centre.v), CPoint(origin.h + p.h, origin.v + p.v));
        context->setFrameColor(frameKeep);
        context->setDrawMode(keep);
    }
}

void CKnob::draw(CDrawContext* context) {
    drawBackground(context, size);
    drawHandle(context);
    valueToPoint(lastDrawnHandle);
    setDirty(false);
}

CMouseEventResult CKnob::onMouseDown(CPoint& where, const long& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    // This comes before beginEdit(), because a press handled here gets no mouse-up and so no
    // endEdit().
    if (checkDefaultValue(buttons)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    beginEdit();
    firstPoint = where;
    lastPoint(-1, -1);
    startValue = getOldValue();
    entryValue = getValue();
    oldButton = buttons;
    CFrame* frame = liveFrame();
    bool linearMode = frame && frame->getKnobMode() == kLinearMode;
    // Alt swaps the editor's knob mode for this drag. Without a frame the knob starts out
    // circular.
    modeLinear = (buttons & kAlt) ? !linearMode : linearMode;
    range = 200.f;
    if (buttons & kShift) range *= zoomFactor;
    // Value change per pixel: 200 pixels cover the whole range, or 200 * zoomFactor with Shift.
    coef = (vmax - vmin) / range;
    if (!modeLinear) {
        CPoint p(where.h - size.left, where.v - size.top);
        startValue = valueFromPoint(p);
        // A position that a real pointer is not expected to have, so that the onMouseMoved() call
        // below is not dropped as a repeat and the knob turns to the click at once.
        lastPoint = CPoint(-1, -1);
    }
    return onMouseMoved(where, buttons);
}

CMouseEventResult CKnob::onMouseMoved(CPoint& where, const long& buttons) {
    if (!(buttons & kLButton)) return kMouseEventHandled;
    if (where == lastPoint) return kMouseEventHandled;
    lastPoint = where;
    float before = getValue();
    if (modeLinear) {
        // Up and right both raise the value. The distance is measured from the press, not from the
        // last move, so rounding does not add up.
        CCoord diff = (firstPoint.v - where.v) + (where.h - firstPoint.h);
        if (buttons != oldButton) {
            // Shift pressed or released: keep the value where it is and go on at the new speed.
            range = 200.f;
            if (buttons & kShift) range *= zoomFactor;
            float newCoef = (vmax - vmin) / range;
            // Example with range 0 to 1, zoomFactor 10 and diff 40: the drag has added 40 * 0.005
            // = 0.2. The entry value grows by 40 * 0.0045 = 0.18 and the new speed gives 0.02,
            // again 0.2.
            entryValue += diff * (coef - newCoef);
            coef = newCoef;
            oldButton = buttons;
        }
        setValue(entryValue + diff * coef);
        bounceValue();
    } else {
        CPoint p(where.h - size.left, where.v - size.top);
        float v = valueFromPoint(p);
        float half = (vmax - vmin) / 2.f;
        // A jump of more than half the range means that the pointer crossed the dead zone, so the
        // value stays at the end it came from. startValue is kept: from 0.9 in a 0 to 1 range, a
        // pointer at 0.1 gives vmax until it is back at about 0.4 or above.
        if (startValue - v > half)
            setValue(vmax);
        else if (v - startValue > half)
            setValue(vmin);
        else {
            setValue(v);
            startValue = v;
        }
    }
    if (getValue() != before) notifyValueChanged();
    if (isDirty()) invalid();
    return kMouseEventHandled;
}

CMouseEventResult CKnob::onMouseUp(CPoint& where, const long& buttons) {
    endEdit();
    return kMouseEventHandled;
}

bool CKnob::onWheel(const CPoint& where, const float& distance, const long& buttons) {
    if (!bMouseEnabled) return false;
    float before = getValue();
    float step = (buttons & kShift) ? 0.1f * wheelInc : wheelInc;
    setValue(before + distance * step);
    bounceValue();
    // The wheel has no press or release, so each effective step is wrapped in its own edit. A step
    // that leaves the value unchanged tells the listener nothing but still counts as handled.
    if (getValue() != before) {
        beginEdit();
        notifyValueChanged();
        endEdit();
        invalid();
    }
    return true;
}

// ---- CAnimKnob ----------------------------------------------------------------------------------

CAnimKnob::CAnimKnob(const CRect& size, CControlListener* listener, long tag, long subPixmaps, CCoord heightOfOneImage,
                     CBitmap* background, const CPoint& offset)
    : CKnob(size, listener, tag, background, nullptr, offset),
      subPixmaps(subPixmaps),
      heightOfOneImage(heightOfOneImage) {}

// Derives the image count from the strip: a background 2560 high in a view 40 high gives 64
// images. Without a background or height the count is 0, and frameForValue() then returns 0.
CAnimKnob::CAnimKnob(const CRect& size, CControlListener* listener, long tag, CBitmap* background, const CPoint& offset)
    : CKnob(size, listener, tag, background, nullptr, offset),
      subPixmaps(background && size.height() > 0 ? static_cast<long>(background->getHeight() / size.height()) : 0),
      heightOfOneImage(size.height()) {}

long CAnimKnob::frameForValue(float v) const {
    if (subPixmaps < 2) return 0;
    float range = vmax - vmin;
    float n = range > 0 ? (v - vmin) / range : 0.f;
    // Written as a negated test so that NaN also becomes 0.
    if (!(n >= 0.f)) n = 0.f;
    if (n > 1.f) n = 1.f;
    if (bInverseBitmap) n = 1.f - n;
    // Rounds to the nearest image: with 64 images, n = 0.5 gives 31.5 + 0.5, so image 32.
    long frame = static_cast<long>(n * static_cast<float>(subPixmaps - 1) + 0.5f);
    return frame < subPixmaps ? frame : subPixmaps - 1;
}

// A value change counts only once it selects another image, so small moves need not cause a
// redraw.
bool CAnimKnob::isDirty() const {
    return CView::isDirty() || frameForValue(getValue()) != lastDrawnFrame;
}

void CAnimKnob::draw(CDrawContext* context) {
    long frame = frameForValue(getValue());
    if (pBackground) {
        // Image 3 of a strip with images 40 high starts 120 below the offset.
        CPoint where(offset.h, offset.v + frame * heightOfOneImage);
        CRect r = size;
        if (bTransparencyEnabled)
            pBackground->drawTransparent(context, r, where);
        else
            pBackground->draw(context, r, where);
    }
    lastDrawnFrame = frame;
    setDirty(false);
}

END_NAMESPACE_VSTGUI
