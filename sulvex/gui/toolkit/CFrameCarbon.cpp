// The frame's Carbon event handlers: the control's draw event into the offscreen, window mouse
// events, the wheel, keys translated to VST key codes, focus, scrolling and drag and drop.
#include "sulvex/gui/toolkit/CDragContainer.h"
#include "sulvex/gui/toolkit/CDrawContext.h"
#include "sulvex/gui/toolkit/CFrame.h"
#include "sulvex/gui/toolkit/TenroWindow.h"

#include <cctype>

namespace Tenro {

namespace {

// Answers to Carbon: noErr ends the event here, while eventNotHandledErr lets it go on to the next
// handler, in the end the host's own.
constexpr OSStatus kTaken = noErr;
constexpr OSStatus kNotTaken = eventNotHandledErr;

// The drag over a frame, or none. Shared by every frame of the process.
CDragContainer* gDragContainer = nullptr;

// The key-translation state kept between calls of KeyTranslate.
UInt32 gKeyTranslateState = 0;

// One row of keyTable. CFrame::virtualKeyFor searches it by macKey and returns vstKey, so a Mac
// code listed twice would give the earlier row.
struct KeyPair
{
    unsigned char vstKey;
    UInt32 macKey;
};

// VST 2.4 virtual key to Mac virtual key code; searched in this order.
const KeyPair keyTable[] = {
    {1, 51},   {2, 48},   {4, 36},   {5, 113},  {6, 53},   {7, 49},   {9, 119},  {10, 115},
    {11, 123}, {12, 126}, {13, 124}, {14, 125}, {15, 116}, {16, 121}, {18, 105}, {19, 76},
    {23, 114}, {22, 117}, {24, 82},  {25, 83},  {26, 84},  {27, 85},  {28, 86},  {29, 87},
    {30, 88},  {31, 89},  {32, 91},  {33, 92},  {34, 67},  {35, 69},  {37, 78},  {38, 65},
    {39, 75},  {40, 122}, {41, 120}, {42, 99},  {43, 118}, {44, 96},  {45, 97},  {46, 98},
    {47, 100}, {48, 101}, {49, 109}, {50, 103}, {51, 111}, {52, 71},  {57, 81},
};
// Stops the build when a row is added or lost without this count being changed too.
static_assert(sizeof keyTable / sizeof keyTable[0] == 47, "47 key pairs");

// What draw() hands to the region callback through its void pointer. It lives on draw()'s stack,
// which is enough because QDRegionToRects makes its calls before it returns.
struct DrawRectsData
{
    CFrame* frame;
    CDrawContext* context;
    bool composited;
};

// Called by QDRegionToRects once per rectangle of the region, and also at its start and end. Only
// the parse message carries a rectangle to draw; noErr keeps the enumeration going.
OSStatus VSTGUIDrawRectsProc(UInt16 message, RgnHandle, const Rect* rect, void* refCon)
{
    if (message == kQDRegionToRectsMsgParse && rect) {
        auto* data = static_cast<DrawRectsData*>(refCon);
        CRect r(rect->left, rect->top, rect->right, rect->bottom);
        // Without compositing the region is not relative to the control, so the context's screen
        // offset is taken off. With an offset of (20, 30), the rectangle (20, 30, 120, 80) becomes
        // (0, 0, 100, 50).
        if (!data->composited)
            r.offset(-data->context->getScreenOffset().x, -data->context->getScreenOffset().y);
        data->frame->drawRect(data->context, r);
    }
    return noErr;
}

// Reads one event parameter into out and tells whether it was there. Many callers ignore the
// result, so they give out its default value before the call. The type constant has to match T,
// since sizeof(T) is the buffer size given to Carbon.
template <class T>
bool param(EventRef e, EventParamName name, EventParamType type, T& out)
{
    return GetEventParameter(e, name, type, nullptr, sizeof(T), nullptr, &out) == noErr;
}

} // namespace

// Reaches the frame's private state for its handlers.
struct FrameCarbonGlue
{
    static WindowRef window(CFrame* f) { return static_cast<WindowRef>(f->m_systemWindow); }

    // The window mouse location in the frame's coordinates.
    static CPoint framePoint(CFrame* f, HIPoint p)
    {
        WindowRef w = window(f);
        HIPointConvert(&p, kHICoordSpaceWindow, w, kHICoordSpaceView, f->m_control);
        // In a window without compositing the control's frame origin is taken off as well. A
        // converted point of (110, 90) with the frame at (10, 40) gives (100, 50).
        if (!isWindowComposited(w)) {
            HIRect frame;
            HIViewGetFrame(f->m_control, &frame);
            p.x -= frame.origin.x;
            p.y -= frame.origin.y;
        }
        return CPoint(p.x, p.y);
    }

    static CPoint dragMouse(CFrame* f, DragRef drag)
    {
        Point mouse, pinned;
        if (GetDragMouse(drag, &mouse, &pinned) != noErr)
            return CPoint(0, 0);
        // A QuickDraw Point holds whole numbers with v before h, so the fields are copied by name.
        // The pinned location is used, not the raw one.
        HIPoint p = {static_cast<CGFloat>(pinned.h), static_cast<CGFloat>(pinned.v)};
        HIPointConvert(&p, kHICoordSpaceScreenPixel, nullptr, kHICoordSpaceView, f->m_control);
        return CPoint(p.x, p.y);
    }

    // Handles a draw event: makes a context on the frame, draws each invalid rectangle through
    // drawRect, then blits once after the last of them, so the window gets the finished picture
    // and not the steps.
    static OSStatus draw(CFrame* f, EventRef e)
    {
        CRect r = f->getViewSize();
        CDrawContext* context = new CDrawContext(f, nullptr, f->m_systemWindow);
        CGContextRef target = nullptr;
        param(e, kEventParamCGContextRef, typeCGContextRef, target);
        // Set before any drawing and cleared before returning, because the event's CGContext is
        // valid only while the event is handled. It stays null when the event carries none.
        f->m_drawTarget = target;
        RgnHandle region = nullptr;
        if (param(e, kEventParamRgnHandle, typeQDRgnHandle, region) && region) {
            DrawRectsData data = {f, context, isWindowComposited(window(f))};
            QDRegionToRects(region, kQDParseRegionFromTopLeft, VSTGUIDrawRectsProc, &data);
        } else {
            // An event without a region gets the whole view drawn.
            f->drawRect(context, r);
        }
        context->blit(nullptr);
        // Gives back the one reference that new made above.
        context->forget();
        f->m_drawTarget = nullptr;
        return noErr;
    }

    static OSStatus control(CFrame* f, EventHandlerCallRef, EventRef e)
    {
        switch (GetEventKind(e)) {
        case kEventControlDraw:
            return draw(f, e);
        case kEventControlHitTest: {
            ControlPartCode part = -2; // the content meta part
            // The answer does not depend on the point: the whole control reports the same part.
            SetEventParameter(e, kEventParamControlPart, typeControlPartCode, sizeof part, &part);
            return noErr;
        }
        case kEventControlClick:
            return noErr; // clicks come through the window's mouse handler
        case kEventControlInitialize: {
            UInt32 features = 0x2001126;
            SetEventParameter(e, kEventParamControlFeatures, typeUInt32, sizeof features, &features);
            return noErr;
        }
        case kEventControlGetClickActivation: {
            // A click in an inactive window both activates the window and reaches the control, so
            // the user need not click twice.
            ClickActivationResult activation = kActivateAndHandleClick;
            SetEventParameter(e, kEventParamClickActivation, typeClickActivationResult,
                              sizeof activation, &activation);
            return noErr;
        }
        case kEventControlGetOptimalBounds: {
            const HIRect bounds = CGRectMake(0, 0, f->getViewSize().width(), f->getViewSize().height());
            SetEventParameter(e, kEventParamControlOptimalBounds, typeHIRect, sizeof bounds, &bounds);
            return noErr;
        }
        case kEventControlSetFocusPart: {
            // While the flag is false, focus events fall through to the default handling, and
            // neither m_hasFocus nor the focus view changes.
            if (!hiToolboxAllowFocusChange)
                return eventNotHandledErr;
            ControlPartCode part = 0;
            param(e, kEventParamControlPart, typeControlPartCode, part);
            // kControlFocusNoPart is 0, the default given to part above, so an event without the
            // parameter also counts as losing focus.
            if (part == kControlFocusNoPart) {
                f->m_hasFocus = false;
                return noErr;
            }
            bool moved = false;
            if (part == kControlFocusNextPart)
                moved = f->advanceNextFocusView(f->m_focusView, false);
            else if (part == kControlFocusPrevPart)
                moved = f->advanceNextFocusView(f->m_focusView, true);
            // Focus is kept only if advanceNextFocusView found a view to take it. For a part other
            // than next or previous, moved stays false and the answer is 0. keyboard() ignores
            // keys while m_hasFocus is false.
            f->m_hasFocus = moved;
            ControlPartCode answer = moved ? 127 : 0;
            SetEventParameter(e, kEventParamControlPart, typeControlPartCode, sizeof answer, &answer);
            return noErr;
        }
        case kEventControlGetFocusPart: {
            if (!hiToolboxAllowFocusChange)
                return eventNotHandledErr;
            // Has to report the same part number as the set-focus case answers with, so that the
            // system sees one consistent focus part.
            ControlPartCode part = f->m_hasFocus ? 127 : 0;
            SetEventParameter(e, kEventParamControlPart, typeControlPartCode, sizeof part, &part);
            return noErr;
        }
        case kEventControlDragEnter: {
            DragRef drag = nullptr;
            if (!param(e, kEventParamDragRef, typeDragRef, drag) || !drag)
                return noErr;
            // A container left behind by a drag that left without a drop goes first.
            if (gDragContainer)
                gDragContainer->forget();
            // The container must be in gDragContainer before GetMacDragMouse is called, which
            // takes the drag from there and would otherwise return (0, 0).
            gDragContainer = new CDragContainer(drag);
            const CPoint where = GetMacDragMouse(f);
            // Set before the views hear of the drag, so that a cursor chosen by a view in its
            // drag-enter handling is not overwritten.
            f->setCursor(kCursorNotAllowed);
            f->onDragEnter(gDragContainer, where);
            // Carbon sends the later within, leave and receive events only to a control that says
            // it likes the drag. It is said here whatever the views answer; they show refusal by
            // the cursor.
            Boolean likes = true;
            SetEventParameter(e, kEventParamControlLikesDrag, typeBoolean, sizeof likes, &likes);
            return noErr;
        }
        case kEventControlDragWithin:
            if (gDragContainer)
                f->onDragMove(gDragContainer, GetMacDragMouse(f));
            return noErr;
        case kEventControlDragLeave:
            if (gDragContainer) {
                f->onDragLeave(gDragContainer, GetMacDragMouse(f));
                f->setCursor(kCursorDefault);
                // Left without a drop: the container goes now rather than leak.
                gDragContainer->forget();
                gDragContainer = nullptr;
            }
            return noErr;
        case kEventControlDragReceive:
            if (gDragContainer) {
                f->onDrop(gDragContainer, GetMacDragMouse(f));
                f->setCursor(kCursorDefault);
                // Released only after onDrop has returned, since the views read the dropped data
                // from it. Clearing the pointer makes a later leave event do nothing.
                gDragContainer->forget();
                gDragContainer = nullptr;
            }
            return noErr;
        default:
            return eventNotHandledErr;
        }
    }

    // Turns a raw key press into a VstKeyCode and offers it to the frame's views. Repeats count as
    // presses; key releases are not handled here, nor are keys that come while the frame has no
    // focus.
    static OSStatus keyboard(CFrame* f, EventRef e)
    {
        const UInt32 kind = GetEventKind(e);
        if ((kind != kEventRawKeyDown && kind != kEventRawKeyRepeat) || !f->m_hasFocus)
            return eventNotHandledErr;
        UInt32 keyCode = 0, modifiers = 0;
        param(e, kEventParamKeyCode, typeUInt32, keyCode);
        param(e, kEventParamKeyModifiers, typeUInt32, modifiers);
        VstKeyCode key;
        KeyboardLayoutRef layout = nullptr;
        const void* kchr = nullptr;
        // A layout without KCHR data skips the translation. Keys found in keyTable still work
        // then, because they need only the key code.
        if (KLGetCurrentKeyboardLayout(&layout) == noErr &&
            KLGetKeyboardLayoutProperty(layout, kKLKCHRData, &kchr) == noErr && kchr) {
            // The state variable carries a pending dead key from one call to the next, so it must
            // outlive this function. The mask keeps one character of the result and also keeps the
            // value within the range that std::toupper accepts.
            key.character = static_cast<int>(
                KeyTranslate(kchr, static_cast<UInt16>(keyCode & 0xFFFF), &gKeyTranslateState) & 0xFF);
            // KeyTranslate was given the bare key code without modifiers, so shift is applied by
            // hand: 'a' becomes 'A', while a digit stays as it is.
            if (modifiers & shiftKey)
                key.character = std::toupper(key.character);
        }
        // A key with a VST virtual code is sent as that code alone. Tab, Mac code 48, translates
        // to a character first, but leaves here with virt 2 and character 0.
        if (const unsigned char virt = CFrame::virtualKeyFor(keyCode)) {
            key.character = 0;
            key.virt = virt;
        }
        // Command is reported as bit 8 and the Control key as bit 4, the same exchange that
        // buttonsFrom makes with kControl and kApple. Shift with Command gives 1 + 8 = 9.
        if (modifiers & cmdKey)
            key.modifier |= 8;
        if (modifiers & shiftKey)
            key.modifier |= 1;
        if (modifiers & optionKey)
            key.modifier |= 2;
        if (modifiers & controlKey)
            key.modifier |= 4;
        // A result of -1 means that no view used the key; it then goes on, so the host's own
        // shortcuts keep working.
        return f->onKeyDown(key) == -1 ? kNotTaken : kTaken;
    }

    static OSStatus wheel(CFrame* f, EventRef e)
    {
        if (GetEventKind(e) != kEventMouseWheelMoved)
            return eventNotHandledErr;
        // These defaults stand when a parameter is absent: a vertical wheel that moved by 0.
        EventMouseWheelAxis axis = kEventMouseWheelAxisY;
        SInt32 delta = 0;
        HIPoint where = {0, 0};
        UInt32 modifiers = 0;
        param(e, kEventParamMouseWheelAxis, typeMouseWheelAxis, axis);
        param(e, kEventParamMouseWheelDelta, typeSInt32, delta);
        param(e, kEventParamWindowMouseLocation, typeHIPoint, where);
        param(e, kEventParamKeyModifiers, typeUInt32, modifiers);
        const CPoint p = framePoint(f, where);
        const CMouseWheelAxis a = axis != kEventMouseWheelAxisX ? kMouseWheelAxisY : kMouseWheelAxisX;
        const float distance = static_cast<float>(delta);
        // Button number 0 adds no button bit, so the views get the modifiers only. The result is
        // not used: a wheel move over the control counts as handled even if no view reacted.
        f->onWheel(p, a, distance, CFrame::buttonsFrom(0, modifiers));
        return noErr;
    }

    static OSStatus scrollable(CFrame* f, EventRef e)
    {
        switch (GetEventKind(e)) {
        // Tells an enclosing scroll view the full image size, the visible size and the current
        // origin, from which it sets up its scroll bars. One line step is 50 across and 20 down.
        case kEventScrollableGetInfo: {
            const HISize image = {f->getViewSize().width(), f->getViewSize().height()};
            const HIPoint origin = {f->m_scrollX, f->m_scrollY};
            const HISize line = {50, 20};
            HIRect bounds = CGRectMake(0, 0, 0, 0);
            HIViewGetBounds(f->m_control, &bounds);
            SetEventParameter(e, kEventParamImageSize, typeHISize, sizeof image, &image);
            SetEventParameter(e, kEventParamOrigin, typeHIPoint, sizeof origin, &origin);
            SetEventParameter(e, kEventParamLineSize, typeHISize, sizeof line, &line);
            SetEventParameter(e, kEventParamViewSize, typeHISize, sizeof bounds.size, &bounds.size);
            return noErr;
        }
        case kEventScrollableScrollTo: {
            HIPoint origin = {0, 0};
            param(e, kEventParamOrigin, typeHIPoint, origin);
            // The origin is stored as well as applied, because the get-info case above and
            // getScrollOrigin() report it from these fields. The whole control is then redrawn.
            f->m_scrollX = origin.x;
            f->m_scrollY = origin.y;
            HIViewSetBoundsOrigin(f->m_control, origin.x, origin.y);
            HIViewSetNeedsDisplay(f->m_control, true);
            return noErr;
        }
        default:
            return eventNotHandledErr;
        }
    }

    static OSStatus textInput(EventRef e)
    {
        EventRef raw = nullptr;
        // The text event wraps the raw key event that caused it, and the key code can be read only
        // from that one. Without it the event is passed on untouched.
        if (!param(e, kEventParamTextInputSendKeyboardEvent, typeEventRef, raw) || !raw)
            return eventPassToNextTargetErr;
        UInt32 keyCode = 0;
        param(raw, kEventParamKeyCode, typeUInt32, keyCode);
        // Tab is refused so that it arrives as a raw key; the frame types no text itself.
        return keyCode == 48 ? kNotTaken : static_cast<OSStatus>(eventPassToNextTargetErr);
    }

    // Sees the mouse events of the whole host window, so it first sorts out those meant for other
    // views, then converts the point and button word and calls the matching frame method.
    static OSStatus mouse(CFrame* f, EventHandlerCallRef call, EventRef e)
    {
        WindowRef w = window(f);
        const UInt32 kind = GetEventKind(e);
        HIViewRef hit = nullptr;
        // If the hit test itself fails, the event is not filtered and is treated as the frame's
        // own.
        if (HIViewGetViewForMouseEvent(HIViewGetRoot(w), e, &hit) == noErr && hit != f->m_control) {
            // Another view of the host's window: only the end of a drag that started here.
            if (!((kind == kEventMouseUp || kind == kEventMouseDragged) && f->getMouseDownView()))
                return eventNotHandledErr;
        }
        if (kind != kEventMouseDown && kind != kEventMouseUp && kind != kEventMouseMoved &&
            kind != kEventMouseDragged)
            return eventNotHandledErr;
        HIPoint where = {0, 0};
        param(e, kEventParamWindowMouseLocation, typeHIPoint, where);
        CPoint p = framePoint(f, where);
        EventMouseButton button = 0;
        UInt32 modifiers = 0;
        param(e, kEventParamMouseButton, typeMouseButton, button);
        param(e, kEventParamKeyModifiers, typeUInt32, modifiers);
        long buttons = CFrame::buttonsFrom(button, modifiers);
        switch (kind) {
        case kEventMouseUp:
            return f->onMouseUp(p, buttons) == kMouseEventNotImplemented ? kNotTaken : kTaken;
        // Plain moves in an inactive window are left alone, so no hover effects appear there.
        // Drags skip this test, so a drag in progress keeps its moves.
        case kEventMouseMoved:
            if (!IsWindowActive(w))
                return eventNotHandledErr;
            [[fallthrough]];
        case kEventMouseDragged:
            return f->onMouseMoved(p, buttons) == kMouseEventNotImplemented ? kNotTaken : kTaken;
        default: {
            UInt32 clicks = 1;
            param(e, kEventParamClickCount, typeUInt32, clicks);
            // Third and later clicks of a fast series carry the flag too, not just the second.
            if (clicks >= 2)
                buttons |= kDoubleClick;
            // The host activates its window first.
            const OSStatus next = CallNextEventHandler(call, e);
            // Checked after the next handler has run, since that may change the focus. The old
            // view loses focus before the press is delivered, so the view that is clicked can take
            // it.
            if (f->m_focusView)
                f->m_focusView->looseFocus();
            const long r = f->onMouseDown(p, buttons);
            // When no view wants the press, the answer is what the next handler returned, as if
            // the frame had not stepped in.
            return r == kMouseEventNotImplemented ? next : kTaken;
        }
        }
    }
};

// The drag is shared by the whole process; frame decides only whose coordinates the result is in.
CPoint GetMacDragMouse(CFrame* frame)
{
    if (!frame || !gDragContainer)
        return CPoint(0, 0);
    return FrameCarbonGlue::dragMouse(frame, gDragContainer->getPlatformDrag());
}

// Entry point for the control's events, sorted by class. The mouse class leads only to the wheel
// here; presses, moves and releases arrive through carbonMouseEventHandler.
OSStatus CFrame::carbonEventHandler(EventHandlerCallRef call, EventRef event, void* frame)
{
    auto* f = static_cast<CFrame*>(frame);
    if (!f || !event)
        return eventNotHandledErr;
    switch (GetEventClass(event)) {
    case kEventClassControl:
        return FrameCarbonGlue::control(f, call, event);
    case kEventClassKeyboard:
        return FrameCarbonGlue::keyboard(f, event);
    case kEventClassMouse:
        return FrameCarbonGlue::wheel(f, event);
    case kEventClassScrollable:
        return FrameCarbonGlue::scrollable(f, event);
    case kEventClassTextInput:
        return FrameCarbonGlue::textInput(event);
    default:
        return eventNotHandledErr;
    }
}

OSStatus CFrame::carbonMouseEventHandler(EventHandlerCallRef call, EventRef event, void* frame)
{
    auto* f = static_cast<CFrame*>(frame);
    if (!f || !event || GetEventClass(event) != kEventClassMouse)
        return eventNotHandledErr;
    return FrameCarbonGlue::mouse(f, call, event);
}

// Combines one button bit with any number of modifier bits: button 1 with shift held gives
// kLButton | kShift. Number 0, as on a plain move, or one above 5 adds no button bit.
long CFrame::buttonsFrom(UInt16 mouseButton, UInt32 modifiers)
{
    long b = 0;
    switch (mouseButton) {
    case 1:
        b |= kLButton;
        break;
    case 2:
        b |= kRButton;
        break;
    case 3:
        b |= kMButton;
        break;
    case 4:
        b |= kButton4;
        break;
    case 5:
        b |= kButton5;
        break;
    default:
        break;
    }
    if (modifiers & shiftKey)
        b |= kShift;
    if (modifiers & cmdKey)
        b |= kControl;
    if (modifiers & optionKey)
        b |= kAlt;
    if (modifiers & controlKey)
        b |= kApple;
    return b;
}

// Searches the table from the top: 48 gives 2. No row has a vstKey of 0, so 0 can mean "not
// found", and keyboard() then keeps the translated character.
unsigned char CFrame::virtualKeyFor(UInt32 macKeyCode)
{
    for (const KeyPair& k : keyTable)
        if (k.macKey == macKeyCode)
            return k.vstKey;
    return 0;
}

} // namespace Tenro
