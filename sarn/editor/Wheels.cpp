/*
 * Shows a value as one frame of a vertical picture strip, leaves dragging to CKnob, and notifies
 * the final value on release.
 */
#include "sarn/editor/Wheels.h"

#include <cmath>

CKeyboardWheel::CKeyboardWheel(const CRect& size, CControlListener* listener, long tag, CBitmap* picture,
                               bool pitchWheel)
    : CKnob(size, listener, tag, nullptr, nullptr), strip(picture), pitchWheel(pitchWheel)
{
}

CCoord CKeyboardWheel::frameOffset(float value)
{
    float v = std::isfinite(value) ? value : 0.0f;
    v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    // At 0.5 this is frame 90 - 45 = 45, offset 3,330; at 0 it is the last frame, offset 6,660.
    return (kFrames - 1 - static_cast<CCoord>(90.0f * v)) * kFrameHeight;
}

void CKeyboardWheel::draw(CDrawContext* context)
{
    if (strip) {
        CRect r = size;
        strip->draw(context, r, CPoint(0, frameOffset(getValue())));
    }
    setDirty(false);
}

void CKeyboardWheel::update(CDrawContext* context) { draw(context); }

CMouseEventResult CKeyboardWheel::onMouseDown(CPoint& where, const long& buttons)
{
    return CKnob::onMouseDown(where, buttons);
}

CMouseEventResult CKeyboardWheel::onMouseUp(CPoint& where, const long& buttons)
{
    CKnob::onMouseUp(where, buttons);
    // Recentring comes before the call below, so that notification carries 0.5 and not the dragged
    // value.
    if (pitchWheel)
        setValue(0.5f);
    notifyValueChanged();
    invalid();
    return kMouseEventHandled;
}
