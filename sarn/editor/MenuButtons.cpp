/*
 * Turns wheel steps and clicks on the editor's menus and picture buttons into value or program
 * changes, and draws what the kit's own controls would not show. The plain menu steps its own
 * value and tells its listener. The preset and destination menus pass the wheel to the editor
 * instead, and the destination menu looks up the stored patch value each time it draws or steps.
 * The picture buttons take left clicks only.
 */
#include "sarn/editor/MenuButtons.h"

#include "sarn/editor/SarnEditorActions.h"
#include "sarn/engine/Patch.h"
#include "sarn/plugin/ImplementerConstants.h"

#include <CoreFoundation/CoreFoundation.h>
#include <LaunchServices/LaunchServices.h>

#include <cmath>
#include <cstring>

// ---- CBaseMenu ----

CBaseMenu::CBaseMenu(const CRect& size, CControlListener* listener, long tag, CBitmap* background,
                     CBitmap* bgWhenClick, long style)
    : COptionMenu(size, listener, tag, background, bgWhenClick, style)
{
}

bool CBaseMenu::onWheel(const CPoint&, const float& distance, const long&)
{
    // The value is used as an entry index: a value that is not finite counts as 0, and one past
    // the end is brought back to the last entry.
    const float v = getValue();
    long e = std::isfinite(v) ? static_cast<long>(v) : 0;
    if (e < 0)
        e = 0;
    if (m_nEntryCount > 0 && e > m_nEntryCount - 1)
        e = m_nEntryCount - 1;
    // One entry on, over separator rows as the rocker steps; at the end the entry stays.
    const long step = distance > 0 ? 1 : distance < 0 ? -1 : 0;
    // With a separator at row 3, a step up from 2 lands on 4. If only separators are left in that
    // direction, next runs out of range and e keeps its entry.
    if (step != 0) {
        long next = e + step;
        while (next >= 0 && next < m_nEntryCount && isSeparator(next))
            next += step;
        if (next >= 0 && next < m_nEntryCount)
            e = next;
    }
    setValue(static_cast<float>(e));
    setCurrent(e, true);
    notifyValueChanged();
    invalid();
    return true;
}

// ---- CPresetMenu ----

CPresetMenu::CPresetMenu(const CRect& size, SarnEditorActions* editor, long tag, CBitmap* background, long style)
    : CBaseMenu(size, editor, tag, background, nullptr, style), editor(editor)
{
}

bool CPresetMenu::onWheel(const CPoint&, const float& distance, const long&)
{
    // The size of the wheel movement does not matter: each event moves one program. The menu's own
    // value is not changed here.
    if (distance > 0)
        editor->nextProgram();
    else if (distance < 0)
        editor->prevProgram();
    invalid();
    return true;
}

// ---- CDestinationMenu ----

CDestinationMenu::CDestinationMenu(const CRect& size, SarnEditorActions* editor, long tag, CBitmap* background,
                                   long style)
    : CBaseMenu(size, editor, tag, background, nullptr, style), editor(editor)
{
}

int CDestinationMenu::storedRow() const
{
    const float stored = editor->patchParam(static_cast<int>(tag));
    if (!std::isfinite(stored))
        return -1;
    const int id = static_cast<int>(stored + 1e-6f);
    // The search runs from the last row to the first, so if two rows had the same id, the later
    // one would be found.
    for (int r = 94; r >= 0; --r)
        if (alldest[r].id == id)
            return r;
    return -1;
}

void CDestinationMenu::draw(CDrawContext* context)
{
    const int r = storedRow();
    drawText(context, r >= 0 ? alldest[r].text : "");
    setDirty(false);
}

CMouseEventResult CDestinationMenu::onMouseDown(CPoint& where, const long& buttons)
{
    // Noted before the menu opens, so that the editor knows which slot's menu was used last; this
    // happens even for a press that is then declined.
    editor->setLastDestinationTag(tag);
    if (buttons & (kLButton | kRButton | kApple))
        return COptionMenu::onMouseDown(where, buttons);
    return kMouseEventNotHandled;
}

bool CDestinationMenu::onWheel(const CPoint&, const float& distance, const long&)
{
    // A stored destination that the table lacks has no neighbours to step to, so the wheel event
    // is taken without any change.
    const int r = storedRow();
    if (r < 0)
        return true;
    if (distance > 0)
        editor->SetDest(tag, r + 1);
    else if (distance < 0)
        editor->SetDest(tag, r - 1);
    invalid();
    return true;
}

// ---- CMyOptionMenu ----

void CMyOptionMenu::draw(CDrawContext*) { setDirty(false); }

// ---- CBackgroundAddOn, CMyButton ----

CBackgroundAddOn::CBackgroundAddOn(const CRect& size, CControlListener* listener, long tag, CBitmap* background,
                                   long style)
    : CControl(size, listener, tag, background), style(style)
{
}

void CBackgroundAddOn::draw(CDrawContext* context)
{
    if (pBackground) {
        CRect r = size;
        if (bTransparencyEnabled)
            pBackground->drawTransparent(context, r, CPoint(0, 0));
        else
            pBackground->draw(context, r, CPoint(0, 0));
    }
    setDirty(false);
}

CMouseEventResult CBackgroundAddOn::onMouseDown(CPoint&, const long& buttons)
{
    if (!(buttons & kLButton))
        return kMouseEventNotHandled;
    doIdleStuff();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

// Whatever lies below stays visible. The dirty flag is still cleared, as after a real drawing, so
// the control does not stay marked for redrawing.
void CMyButton::draw(CDrawContext*) { setDirty(false); }

// ---- CUrlButton ----

CUrlButton::CUrlButton(const CRect& size, CControlListener* listener, long tag, CBitmap* background)
    : COnOffButton(size, listener, tag, background, kPreListenerUpdate)
{
}

void CUrlButton::draw(CDrawContext* context)
{
    if (pBackground) {
        CRect r = size;
        // The picture holds two states one above the other: off in the upper half, on in the
        // lower. With a height of 40, the on state is drawn from offset 20.
        const CCoord off = getValue() == 0.0f ? 0 : pBackground->getHeight() / 2;
        pBackground->draw(context, r, CPoint(0, off));
    }
    if (getValue() > 0.1f) {
        context->setFont(kNormalFontSmall);
        context->setFontColor(MakeCColor(180, 180, 180));
        CRect line(size.left, size.top + 2, size.right, size.top + 2 + size.height() / 2);
        context->drawString(sarn::kProductTitle, line, false, kLeftText);
        line.offset(0, 14);
        context->drawString(sarn::kMakerUrl, line, false, kLeftText);
    }
    setDirty(false);
}

CMouseEventResult CUrlButton::onMouseDown(CPoint& where, const long& buttons)
{
    if (!(buttons & kLButton))
        return kMouseEventNotHandled;
    // Only a button that is already on can open the address; the click that turns it on just shows
    // the text.
    if (getValue() > 0.0001f) {
        const CCoord dx = where.h - size.left;
        const CCoord dy = where.v - size.top;
        // A click at (100, 20) or (180, 5) from the corner opens the address, one at (100, 10)
        // does not. The button goes off in each case.
        if ((dy > 16 && dx < 132) || dx > 173) {
            CFURLRef url = CFURLCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(sarn::kMakerUrl),
                                                static_cast<CFIndex>(std::strlen(sarn::kMakerUrl)),
                                                kCFStringEncodingUTF8, nullptr);
            // Creation gives null when the bytes form no URL. Otherwise the URL belongs to this
            // function and is released once it has been opened.
            if (url) {
                LSOpenCFURLRef(url, nullptr);
                CFRelease(url);
            }
        }
        setValue(0.0f);
    } else {
        setValue(1.0f);
    }
    invalid();
    beginEdit();
    doIdleStuff();
    notifyValueChanged();
    endEdit();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}
