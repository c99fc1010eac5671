/*
 * Runs the in-place edit of a text field, from the click that starts it to the report of the
 * changed text. A click calls beginEdit and takeFocus, which lays a Carbon edit control over the
 * field and loads it with m_text. CarbonEventsTextControlProc then turns Return, Escape or window
 * deactivation into looseFocus, which reads the control back into m_text, takes the control down
 * and tells the listener and the parents. The handler reference, the cancel flag and the retired
 * control are shared by all fields, so they describe one edit at a time. Outside an edit, draw
 * paints m_text or the output of a converter.
 */
#include "sulvex/gui/toolkit/CTextEdit.h"

#include "sulvex/gui/toolkit/CDrawContext.h"
#include "sulvex/gui/toolkit/CFontDesc.h"
#include "sulvex/gui/toolkit/CFrame.h"
#include "sulvex/gui/toolkit/TenroWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace Tenro {

const char* kMsgLooseFocus = "LooseFocus";
EventHandlerRef gTextEditEventHandler = nullptr;
bool gTextEditCanceled = false;

namespace {

// An edit control whose edit ended while an event was still being dispatched to it; released
// when the next one retires or a new edit starts.
ControlRef gRetiredEditControl = nullptr;

// Clearing the pointer after the release keeps a second call from releasing the same control
// twice.
void releaseRetired()
{
    if (gRetiredEditControl)
        CFRelease(gRetiredEditControl);
    gRetiredEditControl = nullptr;
}

// The destination must hold kTextSize bytes. Longer input is cut to 255 bytes plus the terminator,
// and a null source gives an empty string.
void copyText(char* dst, const char* src)
{
    std::snprintf(dst, CTextEdit::kTextSize, "%s", src ? src : "");
}

} // namespace

CTextEdit::CTextEdit(const CRect& size, CControlListener* listener, long tag, const char* text,
                     CBitmap* background, long style)
    : CParamDisplay(size, background, style)
{
    m_listener = listener;
    m_tag = tag;
    copyText(m_text, text);
    setWantsFocus(true);
}

// The edit control is not copied: a copy made during an edit starts idle, with the text as it
// stood before that edit.
CTextEdit::CTextEdit(const CTextEdit& other)
    : CParamDisplay(other), m_editConvert(other.m_editConvert), m_editConvert2(other.m_editConvert2)
{
    setText(other.m_text);
}

CTextEdit::~CTextEdit()
{
    // looseFocus still reads the typed text and compares it, so only the missing listener keeps
    // valueChanged from being called on a field that is going away.
    m_listener = nullptr;
    if (m_editControl)
        CTextEdit::looseFocus();
}

void CTextEdit::setText(const char* text)
{
    if (!text) {
        if (m_text[0]) {
            m_text[0] = 0;
            setDirty(true);
        }
        return;
    }
    // Comparing the shortened copy rather than the argument means that a 300-byte text whose first
    // 255 bytes are already stored does not mark the field dirty. It also lets text point into
    // m_text itself.
    char copy[kTextSize];
    copyText(copy, text);
    if (std::strcmp(copy, m_text) != 0) {
        std::memcpy(m_text, copy, sizeof m_text);
        setDirty(true);
    }
}

// No size is passed, so dst needs room for the longest text, kTextSize bytes with the terminator.
// A null dst is ignored.
void CTextEdit::getText(char* dst) const
{
    if (dst)
        std::memcpy(dst, m_text, std::strlen(m_text) + 1);
}

void CTextEdit::setTextEditConvert(void (*convert)(char*, char*))
{
    m_editConvert = convert;
}

// When both kinds of converter are set, draw uses this one. m_userData is also what draw hands to
// m_stringConvert2, so setting it here changes the argument of that callback too.
void CTextEdit::setTextEditConvert(void (*convert)(char*, char*, void*), void* userData)
{
    m_editConvert2 = convert;
    m_userData = userData;
}

void CTextEdit::setMaxTextLen(int length)
{
    m_maxTextLength = length < 255 ? length : 255;
}

long CTextEdit::onMouseDown(CPoint&, const long& buttons)
{
    if (!(buttons & kLButton))
        return kMouseEventNotHandled;
    // A click on the field that already has the focus is left unhandled and does not start a
    // second edit.
    if (m_parentFrame && m_parentFrame->getFocusView() == this)
        return kMouseEventNotHandled;
    // With this style bit set a single click is passed over, and only a double click opens the
    // edit.
    if ((m_style & 0x2000) && !(buttons & kDoubleClick))
        return kMouseEventNotHandled;
    beginEdit();
    takeFocus();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void CTextEdit::mouse(CDrawContext* context, CPoint&, long buttons)
{
    if (!getMouseEnabled())
        return;
    // -1 is the default argument and means that the caller gave no button state, so it is taken
    // from the context, or as no buttons without one.
    if (buttons == -1)
        buttons = context ? context->getMouseButtons() : 0;
    // The listener sees clicks with a modifier key first, whichever button is down. A nonzero
    // answer consumes the click and no edit starts.
    if (m_listener && (buttons & (kShift | kControl | kAlt | kApple)) &&
        m_listener->controlModifierClicked(this, buttons) != 0)
        return;
    if (!(buttons & kLButton))
        return;
    if (m_parentFrame && m_parentFrame->getFocusView() == this)
        return;
    if ((m_style & 0x2000) && !isDoubleClick())
        return;
    beginEdit();
    takeFocus();
}

CRect CTextEdit::frameViewRect() const
{
    CRect r = m_size;
    // m_size is relative to the parent, so the corner of each ancestor that answers as a container
    // is added. A field at left 10 in a container at left 50 comes to 60.
    for (CView* parent = m_parentView; parent; parent = parent->getParentView())
        if (parent->notify(const_cast<CTextEdit*>(this), kMsgCheckIfViewContainer) == 1)
            r.offset(parent->getViewSize().left, parent->getViewSize().top);
    if (m_parentFrame) {
        if (CDrawContext* context = m_parentFrame->createDrawContext()) {
            r.offset(context->getOffset().x, context->getOffset().y);
            context->forget();
        }
        WindowRef window = static_cast<WindowRef>(m_parentFrame->getSystemWindow());
        // In a window that is not composited the frame control's own origin is added as well, so
        // the result is no longer relative to that control.
        if (!isWindowComposited(window) && m_parentFrame->getPlatformControl()) {
            HIRect frame = CGRectMake(0, 0, 0, 0);
            HIViewGetFrame(m_parentFrame->getPlatformControl(), &frame);
            r.offset(frame.origin.x, frame.origin.y);
        }
    }
    return r;
}

Rect CTextEdit::editRectangle() const
{
    const CRect r = frameViewRect();
    Rect qd = {short(std::trunc(r.top)), short(std::trunc(r.left)), short(std::trunc(r.bottom)),
               short(std::trunc(r.right))};
    const double fontSize = m_font ? m_font->getSize() : 0.0;
    // Example: top 100, height 30 and font size 12 give a top of 100 + 15 - 6 + 1 = 110 and a
    // bottom of 122. A field no taller than the font keeps its whole rectangle.
    if (r.height() > fontSize) {
        qd.top = short(std::trunc(r.top + r.height() / 2.0 - 0.5 * fontSize + 1.0));
        qd.bottom = short(std::trunc(qd.top + fontSize));
    }
    return qd;
}

// Does nothing if this field already has a control. The retired control and the flags of the
// previous edit are cleared before the frame is checked, so they are reset even when no control
// can be made.
void CTextEdit::takeFocus()
{
    if (m_editControl)
        return;
    releaseRetired();
    m_returnPressed = false;
    gTextEditCanceled = false;
    if (!m_parentFrame || !m_parentFrame->getPlatformControl())
        return;
    ControlRef frameControl = m_parentFrame->getPlatformControl();
    WindowRef window = static_cast<WindowRef>(m_parentFrame->getSystemWindow());
    const Rect r = editRectangle();

    // Focus changes are held off while the control is created, filled and focused. The previous
    // value is put back at the end, whether or not the creation succeeded.
    const bool allowFocusChange = hiToolboxAllowFocusChange;
    hiToolboxAllowFocusChange = false;
    ControlRef control = nullptr;
    if (CreateEditUnicodeTextControl(nullptr, &r, nullptr, false, nullptr, &control) == noErr && control) {
        // The superview takes the creator's reference; the field keeps one of its own while it
        // edits, so that the control outlives a window that goes first.
        HIViewAddSubview(frameControl, control);
        CFRetain(control);
        const EventTypeSpec types[] = {
            {kEventClassWindow, kEventWindowDeactivated},
            {kEventClassKeyboard, kEventRawKeyDown},
            {kEventClassKeyboard, kEventRawKeyRepeat},
            {kEventClassControl, kEventControlDraw},
        };
        // The field itself is the handler's user data, so the handler has to be removed before the
        // field dies; looseFocus does that, and the destructor calls it during an edit.
        InstallEventHandler(GetControlEventTarget(control), NewEventHandlerUPP(CarbonEventsTextControlProc), 4,
                            types, this, &gTextEditEventHandler);
        m_editControl = control;

        if (m_text[0]) {
            CFStringRef text = CFStringCreateWithCString(nullptr, m_text, kCFStringEncodingUTF8);
            if (text) {
                SetControlData(control, kControlEditTextPart, kControlEditTextCFStringTag, sizeof text, &text);
                // The selection spans the whole text, so the first key typed replaces it. Its end
                // is the CFString's length in UTF-16 units, not the byte length of m_text.
                const ControlEditTextSelectionRec selection = {0, SInt16(CFStringGetLength(text))};
                SetControlData(control, kControlEditTextPart, kControlEditTextSelectionTag, sizeof selection,
                               &selection);
                CFRelease(text);
            }
        }
        const Boolean singleLine = true;
        SetControlData(control, kControlEditTextPart, kControlEditTextSingleLineTag, sizeof singleLine, &singleLine);

        ControlFontStyleRec style;
        std::memset(&style, 0, sizeof style);
        style.flags = kControlUseFontMask | kControlUseSizeMask | kControlUseJustMask;
        // GetFNum takes a Pascal string: a length byte, then the characters without a terminator.
        // "Arial" is stored as 5 followed by its five letters, and the length byte limits a name
        // to 255.
        Str255 fontName = {0};
        if (m_font && m_font->getName()) {
            const size_t length = std::min<size_t>(std::strlen(m_font->getName()), 255);
            fontName[0] = static_cast<unsigned char>(length);
            std::memcpy(fontName + 1, m_font->getName(), length);
        }
        GetFNum(fontName, &style.font);
        style.size = 12;
        style.just = m_horiAlign == kLeftText ? teFlushLeft : m_horiAlign == kRightText ? teFlushRight : teCenter;
        SetControlData(control, kControlEditTextPart, kControlFontStyleTag, sizeof style, &style);

        HIViewSetVisible(control, true);
        HIViewAdvanceFocus(frameControl, 0);
        SetKeyboardFocus(window, control, kControlEditTextPart);
        SetUserFocusWindow(window);
    }
    hiToolboxAllowFocusChange = allowFocusChange;
}

void CTextEdit::looseFocus()
{
    if (m_endingEdit)
        return;
    // Set before setFocusView, which comes back into this method; the nested call returns at the
    // check above and the teardown runs once.
    m_endingEdit = true;
    if (m_parentFrame && m_parentFrame->getFocusView() == this)
        m_parentFrame->setFocusView(nullptr);
    if (!m_editControl) {
        m_endingEdit = false;
        return;
    }
    endEdit();
    // The old text is kept so that the end of the method can tell whether the edit changed
    // anything.
    char before[kTextSize];
    std::memcpy(before, m_text, sizeof before);

    // The handler goes before the control is hidden and removed, so events raised by the teardown
    // do not reach it.
    if (gTextEditEventHandler)
        RemoveEventHandler(gTextEditEventHandler);
    gTextEditEventHandler = nullptr;

    ControlRef control = m_editControl;
    // After a cancel m_text is left alone, so it still equals the saved copy and no change is
    // reported.
    if (!gTextEditCanceled) {
        CFStringRef text = nullptr;
        if (GetControlData(control, kControlEditTextPart, kControlEditTextCFStringTag, sizeof text, &text, nullptr) ==
                noErr &&
            text) {
            // A longer text is cut to the field's capacity after its last whole character.
            UInt8 typed[kTextSize] = {};
            // CFStringGetBytes sets used to the bytes written, at most 255 here, which leaves
            // index 255 free for the terminator.
            CFIndex used = 0;
            CFStringGetBytes(text, CFRangeMake(0, CFStringGetLength(text)), kCFStringEncodingUTF8, 0, false, typed,
                             kTextSize - 1, &used);
            typed[used] = 0;
            std::memcpy(m_text, typed, sizeof typed);
            CFRelease(text);
        }
    }

    HIViewSetVisible(control, false);
    if (HIViewGetSuperview(control) && HIViewRemoveFromSuperview(control) == noErr)
        CFRelease(control);
    if (m_parentFrame)
        m_parentFrame->setCursor(kCursorDefault);
    SetUserFocusWindow(reinterpret_cast<WindowRef>(static_cast<intptr_t>(kUserFocusAuto)));
    // Cleared before the listener and the parents are told, so isEditing is already false in their
    // callbacks and draw paints the text itself again.
    m_editControl = nullptr;
    // A deferred control is parked instead of released, because the running event still uses it.
    // The one parked earlier is released first, so no more than one is held.
    if (m_deferRelease) {
        releaseRetired();
        gRetiredEditControl = control;
    } else {
        CFRelease(control);
    }
    m_deferRelease = false;

    if (std::strcmp(before, m_text) != 0) {
        setDirty(true);
        if (m_listener)
            m_listener->valueChanged(this);
    }

    // The message climbs from the direct parent, or from the frame if there is none, and stops at
    // the first view that answers 1.
    CView* start = m_parentView ? m_parentView : static_cast<CView*>(m_parentFrame);
    for (CView* v = start; v; v = v->getParentView())
        if (v->notify(this, kMsgLooseFocus) == 1)
            break;
    m_endingEdit = false;
}

// noErr ends the handling of an event here, while eventNotHandledErr lets it travel on to the
// control's standard handling. Ordinary typing takes the second way and needs no code here.
OSStatus CarbonEventsTextControlProc(EventHandlerCallRef call, EventRef event, void* userData)
{
    auto* field = static_cast<CTextEdit*>(userData);
    if (!field || !event)
        return eventNotHandledErr;
    const UInt32 eventClass = GetEventClass(event);
    const UInt32 kind = GetEventKind(event);
    if (eventClass == kEventClassKeyboard && (kind == kEventRawKeyDown || kind == kEventRawKeyRepeat)) {
        char character = 0;
        UInt32 keyCode = 0, modifiers = 0;
        GetEventParameter(event, kEventParamKeyMacCharCodes, typeChar, nullptr, sizeof character, nullptr, &character);
        GetEventParameter(event, kEventParamKeyCode, typeUInt32, nullptr, sizeof keyCode, nullptr, &keyCode);
        GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers, nullptr, &modifiers);
        // Return (13) and Enter (3) are consumed, so neither reaches the control as text.
        // m_returnPressed stays set until the next takeFocus, which lets callers tell this ending
        // from others.
        if (character == 13 || character == 3) {
            field->m_returnPressed = true;
            field->looseFocus();
            return noErr;
        }
        if (character == 27) {
            // The flag must be set before looseFocus, which reads it to decide whether to take
            // over the typed text.
            gTextEditCanceled = true;
            field->looseFocus();
            return noErr;
        }
        return eventNotHandledErr;
    }
    if (eventClass == kEventClassWindow && kind == kEventWindowDeactivated) {
        WindowRef window = nullptr;
        if (GetEventParameter(event, kEventParamDirectObject, typeWindowRef, nullptr, sizeof window, nullptr,
                              &window) == noErr ||
            GetEventParameter(event, kEventParamWindowRef, typeWindowRef, nullptr, sizeof window, nullptr, &window) ==
                noErr) {
            // The handler's caller goes on with the control after this returns.
            field->m_deferRelease = true;
            field->looseFocus();
        }
        // Reported as not handled although the edit has ended, so that other handlers still see
        // the deactivation.
        return eventNotHandledErr;
    }
    if (eventClass == kEventClassControl && kind == kEventControlDraw) {
        CGContextRef context = nullptr;
        if (GetEventParameter(event, kEventParamCGContextRef, typeCGContextRef, nullptr, sizeof context, nullptr,
                              &context) != noErr ||
            !context)
            return eventNotHandledErr;
        CFrame* frame = field->getFrame();
        ControlRef control = field->getEditControl();
        if (!frame || !control)
            return CallNextEventHandler(call, event);
        // The field grown by 10 pixels, cut to the visible part of the nearest scrolling (or
        // outermost) container, in the frame's coordinates.
        const CRect& size = field->getViewSize();
        CRect visible(size.left - 10, size.top - 10, size.right + 10, size.bottom + 10);
        CView* ancestor = field->getParentView() ? field->getParentView() : static_cast<CView*>(frame);
        while (ancestor && !ancestor->isTypeOf("CScrollContainer") && ancestor->getParentView() &&
               ancestor->getParentView() != ancestor) {
            visible.offset(ancestor->getViewSize().left, ancestor->getViewSize().top);
            ancestor = ancestor->getParentView();
        }
        if (ancestor) {
            visible.bound(ancestor->getVisibleSize());
            // localToFrame maps a point, so the corner is mapped and the rectangle moved by the
            // difference, keeping its size. A corner at left 20 that maps to 70 shifts the
            // rectangle by 50.
            CPoint topLeft(visible.left, visible.top);
            ancestor->localToFrame(topLeft);
            visible.offset(topLeft.x - visible.left, topLeft.y - visible.top);
        }
        HIRect clip = CGRectMake(visible.left, visible.top, visible.width(), visible.height());
        // The clip must be in the edit control's own coordinates, as that is the space its drawing
        // context uses. The next handler then draws the control within it.
        HIViewConvertRect(&clip, frame->getPlatformControl(), control);
        CGContextClipToRect(context, clip);
        return CallNextEventHandler(call, event);
    }
    return eventNotHandledErr;
}

void CTextEdit::draw(CDrawContext* context)
{
    // During an edit the control shows the text, so the field only asks it to redraw and paints
    // nothing itself.
    if (m_editControl) {
        HIViewSetNeedsDisplay(m_editControl, true);
        setDirty(false);
        return;
    }
    char shown[kTextSize];
    // Edit converters take precedence and change only what is shown. Without them a string
    // converter formats the numeric value, and its result is also stored in m_text, so the next
    // edit starts from the text on display. With neither, m_text is drawn as it is.
    if (m_editConvert2 || m_editConvert) {
        // Converters take a writable input, so they get a copy and cannot alter m_text. Their
        // output must fit in kTextSize bytes.
        char input[kTextSize];
        std::memcpy(input, m_text, sizeof input);
        shown[0] = 0;
        if (m_editConvert2)
            m_editConvert2(input, shown, m_userData);
        else
            m_editConvert(input, shown);
        shown[kTextSize - 1] = 0;
    } else if (m_stringConvert2 || m_stringConvert) {
        char value[kValueTextSize] = {};
        if (m_stringConvert2)
            m_stringConvert2(getValue(), value, m_userData);
        else
            m_stringConvert(getValue(), value);
        value[kValueTextSize - 1] = 0;
        copyText(shown, value);
        std::memcpy(m_text, shown, sizeof m_text);
    } else {
        std::memcpy(shown, m_text, sizeof shown);
    }
    drawText(context, shown, nullptr);
    setDirty(false);
}

void CTextEdit::setViewSize(CRect& rect, bool invalid)
{
    if (m_editControl) {
        // Moves the control by the difference from the old m_size, so this has to run before the
        // base class stores the new one. A left edge going from 10 to 25 moves it by 15.
        HIViewMoveBy(m_editControl, rect.left - m_size.left, rect.top - m_size.top);
        if (rect.width() != m_size.width() || rect.height() != m_size.height()) {
            HIRect frame = CGRectMake(0, 0, 0, 0);
            HIViewGetFrame(m_editControl, &frame);
            frame.size.width = rect.width();
            frame.size.height = rect.height();
            HIViewSetFrame(m_editControl, &frame);
        }
    }
    CParamDisplay::setViewSize(rect, invalid);
}

// Places the control again after the parent has changed, with the same vertical centring as
// editRectangle but mapped by localToFrame. Only the origin is replaced; the control keeps its
// size.
void CTextEdit::parentSizeChanged()
{
    if (!m_editControl)
        return;
    CRect r = m_size;
    const double fontSize = m_font ? m_font->getSize() : 0.0;
    if (r.height() > fontSize) {
        r.top = std::trunc(r.top + r.height() / 2.0 - 0.5 * fontSize + 1.0);
        r.bottom = std::trunc(r.top + fontSize);
    }
    CPoint topLeft(r.left, r.top);
    localToFrame(topLeft);
    HIRect frame = CGRectMake(0, 0, 0, 0);
    HIViewGetFrame(m_editControl, &frame);
    frame.origin.x = topLeft.x;
    frame.origin.y = topLeft.y;
    HIViewSetFrame(m_editControl, &frame);
}

bool CTextEdit::isTypeOf(const char* s) const
{
    return std::strcmp(s, "CTextEdit") == 0 || CParamDisplay::isTypeOf(s);
}

} // namespace Tenro
