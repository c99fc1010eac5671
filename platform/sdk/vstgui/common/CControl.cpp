/*
 * Storing a value marks nothing here: isDirty notices the change by comparing value with oldValue,
 * and draw ends by making them equal again. An edit gesture is bracketed by beginEdit and endEdit,
 * which reach the listener, if any, before the frame.
 */
#include "CControls.h"

BEGIN_NAMESPACE_VSTGUI

CControl::CControl(const CRect& size, CControlListener* listener, long tag, CBitmap* background)
    : CView(size), listener(listener), tag(tag) {
    if (background) setBackground(background);
    // The fields start as value 0 and oldValue 1, which alone would read as dirty.
    setDirty(false);
}

void CControl::draw(CDrawContext* context) {
    drawBackground(context, size);
    setDirty(false);
}

bool CControl::isDirty() const { return relaxedLoad(oldValue) != relaxedLoad(value) || CView::isDirty(); }

void CControl::setDirty(const bool val) {
    CView::setDirty(val);
    if (!val) relaxedStore(oldValue, relaxedLoad(value));
}

void CControl::beginEdit() {
#if VSTGUI_FACE >= 360
    // The value at the start of the gesture.
    setOldValue(getValue());
#endif
#if VSTGUI_FACE >= 350
    if (listener) listener->controlBeginEdit(this);
#endif
    if (CFrame* frame = liveFrame()) frame->beginEdit(tag);
}

void CControl::endEdit() {
#if VSTGUI_FACE >= 350
    if (listener) listener->controlEndEdit(this);
#endif
    if (CFrame* frame = liveFrame()) frame->endEdit(tag);
}

void CControl::bounceValue() {
    float v = getValue();
    if (!(v >= vmin)) v = vmin;  // NaN too
    if (v > vmax) v = vmax;
    setValue(v);
}

bool CControl::checkDefaultValue(long button) {
    // Equality, not a mask test, so one extra modifier bit refuses the click.
    if (button != (kLButton | kControl)) return false;
    float before = getValue();
    setValue(getDefaultValue());
    // Read back through getValue, as both accessors are virtual.
    if (getValue() != before) {
        notifyValueChanged();
        invalid();
    }
    return true;
}

void CControl::doIdleStuff() {
    if (CFrame* frame = liveFrame()) frame->doIdleStuff();
}

float CControl::getValueNormalized() const {
    float range = vmax - vmin;
    if (!(range > 0)) return 0.f;
    // With min -1, max 3 and value 0 this gives 0.25; stored values may lie outside the range,
    // hence the clamps.
    float n = (getValue() - vmin) / range;
    if (!(n >= 0.f)) return 0.f;
    return n > 1.f ? 1.f : n;
}

void CControl::notifyValueChanged() {
    if (!listener) return;
#if VSTGUI_FACE == 300
    CFrame* frame = liveFrame();
    if (frame) {
        // Lives only for this call, so the listener must not keep it.
        CDrawContext context(frame, nullptr, frame->getSystemWindow());
        listener->valueChanged(&context, this);
    } else {
        listener->valueChanged(nullptr, this);
    }
#else
    listener->valueChanged(this);
#endif
}

END_NAMESPACE_VSTGUI
