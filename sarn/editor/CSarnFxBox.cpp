/*
 * Shows an effect box's picture and claims left presses, moves and releases without acting on
 * them; a press with the right button down is reported as not handled, and drawing clears the
 * dirty flag even without a picture.
 */
#include "sarn/editor/CSarnFxBox.h"

namespace VSTGUI {

CSarnFxBox::CSarnFxBox(const CRect& size, CControlListener* listener, long tag, CBitmap* background)
    : CControl(size, listener, tag, background) {}

void CSarnFxBox::draw(CDrawContext* context) {
    if (pBackground) {
        CRect r = size;
        pBackground->draw(context, r, CPoint(0, 0));
    }
    setDirty(false);
}

CMouseEventResult CSarnFxBox::onMouseDown(CPoint&, const long& buttons) {
    return (buttons & kRButton) ? kMouseEventNotHandled : kMouseEventHandled;
}

CMouseEventResult CSarnFxBox::onMouseUp(CPoint&, const long&) { return kMouseEventHandled; }

CMouseEventResult CSarnFxBox::onMouseMoved(CPoint&, const long&) { return kMouseEventHandled; }

}  // namespace VSTGUI
