/*
 * Adapts the kit's option menus and picture controls to the editor, mostly by narrowing what they
 * do. The menus derived from CBaseMenu pass wheel events up to it, where they are declined, so the
 * wheel leaves their value alone. Opening a menu and choosing an entry remain the work of
 * COptionMenu. Controls that draw nothing still clear their dirty flag, as a flag left set would
 * keep asking for a redraw.
 */
#include "sarn/editor/SarnMenus.h"

#include "sarn/editor/QebEditor.h"

namespace VSTGUI {

// ---- CBaseMenu and its forms ----------------------------------------------------------------------

CBaseMenu::CBaseMenu(const CRect& size, CControlListener* listener, long tag, CBitmap* background,
                     CBitmap* bgWhenClick, const long style)
    : COptionMenu(size, listener, tag, background, bgWhenClick, style) {}

// False reports the event as not handled, so the view around the menu may still use it.
bool CBaseMenu::onWheel(const CPoint&, const float&, const long&) { return false; }

// The editor is passed twice: to the base as listener for value changes, and kept as a typed
// pointer.
CPresetMenu::CPresetMenu(const CRect& size, QebEditor* editor, long tag, CBitmap* background, const long style)
    : CBaseMenu(size, editor, tag, background, nullptr, style), m_pEditor(editor) {}

bool CPresetMenu::onWheel(const CPoint& where, const float& distance, const long& buttons) {
    return CBaseMenu::onWheel(where, distance, buttons);
}

CDestinationMenu::CDestinationMenu(const CRect& size, QebEditor* editor, long tag, CBitmap* background,
                                   const long style)
    : CBaseMenu(size, editor, tag, background, nullptr, style), m_pEditor(editor) {}

void CDestinationMenu::draw(CDrawContext* context) { COptionMenu::draw(context); }

CMouseEventResult CDestinationMenu::onMouseDown(CPoint& where, const long& buttons) {
    // Must come before the base call, which opens the popup and can deliver the choice before it
    // returns; the editor then already knows which menu was used.
    m_pEditor->setLastDestinationTag(tag);
    return COptionMenu::onMouseDown(where, buttons);
}

bool CDestinationMenu::onWheel(const CPoint& where, const float& distance, const long& buttons) {
    return CBaseMenu::onWheel(where, distance, buttons);
}

// ---- CMyOptionMenu, CLittleRightClickMenu ---------------------------------------------------------

CMyOptionMenu::CMyOptionMenu(const CRect& size, CControlListener* listener, long tag, CBitmap* background,
                             CBitmap* bgWhenClick, const long style)
    : COptionMenu(size, listener, tag, background, bgWhenClick, style) {}

// Skips the base drawing, which would paint the current entry over the picture below; clicks still
// open the menu.
void CMyOptionMenu::draw(CDrawContext*) { setDirty(false); }

CLittleRightClickMenu::CLittleRightClickMenu(const CRect& size, CControlListener* listener, long tag,
                                             CBitmap* background, CBitmap* bgWhenClick, const long style)
    : COptionMenu(size, listener, tag, background, bgWhenClick, style) {}

// ---- Picture controls -----------------------------------------------------------------------------

CBackgroundAddOn::CBackgroundAddOn(const CRect& size, CControlListener* listener, long tag, CBitmap* background,
                                   long style)
    : CControl(size, listener, tag, background), m_nStyle(style) {}

void CBackgroundAddOn::draw(CDrawContext* context) {
    // Without a picture nothing is painted, yet the control still takes clicks. The rectangle is
    // copied so that the bitmap call can't alter the control's own size.
    if (pBackground) {
        CRect r = size;
        if (bTransparencyEnabled)
            pBackground->drawTransparent(context, r, CPoint(0, 0));
        else
            pBackground->draw(context, r, CPoint(0, 0));
    }
    setDirty(false);
}

// Consumes a left click without changing the value or calling the listener; it only lets pending
// redraws run. Other buttons are passed on as not handled.
CMouseEventResult CBackgroundAddOn::onMouseDown(CPoint&, const long& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    doIdleStuff();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

CMyButton::CMyButton(const CRect& size, CControlListener* listener, long tag, CBitmap* background, long style)
    : CBackgroundAddOn(size, listener, tag, background, style) {}

// Invisible, but it inherits the click handling of CBackgroundAddOn and so still covers its
// rectangle for the mouse.
void CMyButton::draw(CDrawContext*) { setDirty(false); }

CUrlButton::CUrlButton(const CRect& size, CControlListener* listener, long tag, CBitmap* background)
    : COnOffButton(size, listener, tag, background) {}

void CUrlButton::draw(CDrawContext* context) { COnOffButton::draw(context); }

CMouseEventResult CUrlButton::onMouseDown(CPoint& where, const long& buttons) {
    // The toggle and the listener call both come from COnOffButton.
    return COnOffButton::onMouseDown(where, buttons);
}

}  // namespace VSTGUI
