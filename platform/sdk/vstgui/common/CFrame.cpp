/*
 * Joins a tree of views to a Carbon window: an embedded user pane control marks the frame's place,
 * and two event handlers bring in input and draw requests. Mouse and key events arrive through the
 * window, wheel and draw events through the control. Positions are converted to frame coordinates
 * and then offered to the modal view, the focus view or the child views. Input that reaches the
 * views is followed by updateDirtyViews, which draws changed areas into the window's surface at
 * once. A window or control that is missing leaves the frame without output, and the methods test
 * for that.
 */
#include "CFrame.h"

#include "platform/Desktop.h"

#include <algorithm>

BEGIN_NAMESPACE_VSTGUI

namespace {

// The user data is the frame pointer given at installation, so the handler must be removed before
// the frame's memory goes.
OSStatus windowEventProc(EventHandlerCallRef, EventRef event, void* data) {
    return static_cast<CFrame*>(data)->handleWindowEvent(event);
}

OSStatus controlEventProc(EventHandlerCallRef, EventRef event, void* data) {
    return static_cast<CFrame*>(data)->handleControlEvent(event);
}

// Carbon modifiers and button to the kit's button word (Command is kControl, Control kApple).
long buttonWord(EventMouseButton button, UInt32 mods, UInt32 clicks) {
    long b = 0;
    if (button == kEventMouseButtonPrimary) b |= kLButton;
    if (button == kEventMouseButtonSecondary) b |= kRButton;
    if (button == kEventMouseButtonTertiary) b |= kMButton;
    if (mods & shiftKey) b |= kShift;
    if (mods & cmdKey) b |= kControl;
    if (mods & optionKey) b |= kAlt;
    if (mods & controlKey) b |= kApple;
    // A third or later click in a row also counts as a double click. Callers pass 0 for moves,
    // releases and the wheel, which therefore do not carry the flag.
    if (clicks >= 2) b |= kDoubleClick;
    return b;
}

// A Mac key event as a VST key code.
VstKeyCode keyCodeOf(UInt32 macCode, char ch, UInt32 mods) {
    VstKeyCode k{0, 0, 0};
    switch (macCode) {
    case 36: k.virt = VKEY_RETURN; break;
    case 76: k.virt = VKEY_ENTER; break;
    case 48: k.virt = VKEY_TAB; break;
    case 51: k.virt = VKEY_BACK; break;
    case 117: k.virt = VKEY_DELETE; break;
    case 53: k.virt = VKEY_ESCAPE; break;
    case 49: k.virt = VKEY_SPACE; break;
    case 123: k.virt = VKEY_LEFT; break;
    case 124: k.virt = VKEY_RIGHT; break;
    case 125: k.virt = VKEY_DOWN; break;
    case 126: k.virt = VKEY_UP; break;
    case 115: k.virt = VKEY_HOME; break;
    case 119: k.virt = VKEY_END; break;
    default: break;
    }
    // Named keys carry only their virtual code, other keys only a character, and space both. The
    // cast through unsigned char keeps characters above 127 positive: the byte 0x8E gives 142, not
    // -114.
    if (!k.virt || k.virt == VKEY_SPACE) k.character = static_cast<unsigned char>(ch);
    if (mods & shiftKey) k.modifier |= MODIFIER_SHIFT;
    if (mods & optionKey) k.modifier |= MODIFIER_ALTERNATE;
    if (mods & cmdKey) k.modifier |= MODIFIER_COMMAND;
    if (mods & controlKey) k.modifier |= MODIFIER_CONTROL;
    return k;
}

}  // namespace

// The frame's own rectangle starts at (0, 0) and takes only width and height from inSize, whose
// origin places the control in the window instead. If the window is not valid or the control
// cannot be made, the constructor stops early and no handler is installed.
CFrame::CFrame(const CRect& inSize, void* systemWindow, VSTGUIEditorInterface* editor)
    : CViewContainer(CRect(0, 0, inSize.width(), inSize.height()), nullptr, nullptr),
      pSystemWindow(systemWindow),
      pEditor(editor) {
    // The frame is its own parent frame.
    pParentFrame = this;
    window = static_cast<WindowRef>(systemWindow);
    if (!window || !IsValidWindowPtr(window)) {
        window = nullptr;
        return;
    }
    // A Carbon Rect lists top, left, bottom, right, unlike CRect, and holds 16-bit values.
    Rect bounds = {static_cast<short>(inSize.top), static_cast<short>(inSize.left), static_cast<short>(inSize.bottom),
                   static_cast<short>(inSize.right)};
    if (CreateUserPaneControl(window, &bounds, kControlSupportsEmbedding | kControlSupportsFocus, &control) != noErr) {
        control = nullptr;
        return;
    }
    CFRetain(control);  // the frame keeps its control, wherever the host embeds it
    static const EventTypeSpec windowEvents[] = {
        {kEventClassMouse, kEventMouseDown},     {kEventClassMouse, kEventMouseUp},
        {kEventClassMouse, kEventMouseDragged},  {kEventClassMouse, kEventMouseMoved},
        {kEventClassMouse, kEventMouseWheelMoved}, {kEventClassTextInput, kEventTextInputUnicodeForKeyEvent}};
    static const EventTypeSpec controlEvents[] = {{kEventClassControl, kEventControlDraw},
                                                  {kEventClassMouse, kEventMouseWheelMoved}};
    // These handlers sit on the whole window, so they also see clicks and keys meant for the
    // host's other controls. handleWindowEvent must return eventNotHandledErr for those, or they
    // would not reach their owner.
    InstallEventHandler(GetWindowEventTarget(window), windowEventProc, sizeof windowEvents / sizeof windowEvents[0],
                        windowEvents, this, &windowHandler);
    InstallEventHandler(GetControlEventTarget(control), controlEventProc, sizeof controlEvents / sizeof controlEvents[0],
                        controlEvents, this, &controlHandler);
}

CFrame::~CFrame() {
    // Both pointers are cleared before the children go, so that code run by their removal does not
    // find a focus or modal view that is being destroyed.
    pFocusView = nullptr;
    pModalView = nullptr;
    removeAll(true);
    // The window may have been closed by the host before the frame is deleted; its handler is
    // removed only while the window is still valid. The control is kept alive by the frame's own
    // reference, so its handler can be removed without such a test.
    if (windowHandler && window && IsValidWindowPtr(window)) RemoveEventHandler(windowHandler);
    if (controlHandler) RemoveEventHandler(controlHandler);
    if (control) {
        if (HIViewGetSuperview(control)) {
            // The redraw must be asked for while the control still has a superview, so that the
            // area it covered is painted again.
            HIViewSetNeedsDisplay(control, true);
            HIViewRemoveFromSuperview(control);
            CFRelease(control);  // the reference the superview held
        }
        // Gives back the reference taken in the constructor.
        CFRelease(control);
    }
}

// ---- Editor services ----------------------------------------------------------------------------

void CFrame::doIdleStuff() {
    if (pEditor) pEditor->doIdleStuff();
}

// Without an editor, knobs turn in circular mode.
int32_t CFrame::getKnobMode() const { return pEditor ? pEditor->getKnobMode() : kCircularMode; }

void CFrame::beginEdit(long index) {
    if (pEditor) pEditor->beginEdit(index);
}

void CFrame::endEdit(long index) {
    if (pEditor) pEditor->endEdit(index);
}

// Null ends the modal state. A second view is refused with false while one is in place, so the
// current one must be ended first. The old view is invalidated before its pointer is lost, and the
// whole frame is redrawn in both cases.
bool CFrame::setModalView(CView* view) {
    if (view && pModalView) return false;
    if (pModalView) pModalView->invalid();
    pModalView = view;
    if (view) {
        view->setParentFrame(this);
        view->invalid();
    }
    invalid();
    return true;
}

void CFrame::setFocusView(CView* view) {
    if (view == pFocusView) return;
    // The pointer changes before the old view is told, so if looseFocus calls back here to clear
    // the focus, it no longer finds that view as the focus view and cannot loop.
    CView* old = pFocusView;
    pFocusView = view;
    if (old) old->looseFocus();
}

// ---- Geometry and drawing -----------------------------------------------------------------------

CPoint CFrame::windowOrigin() const {
    // Converts the control's top left corner to window coordinates, afresh on each call, so a
    // control the host has moved is followed. Without a control or valid window the result is (0,
    // 0).
    if (!control || !window || !IsValidWindowPtr(window)) return CPoint();
    HIRect b;
    HIViewGetBounds(control, &b);
    HIPoint p = b.origin;
    HIViewConvertPoint(&p, control, nullptr);
    return CPoint(static_cast<CCoord>(p.x), static_cast<CCoord>(p.y));
}

// Goes from frame to window to screen coordinates. With the frame at (20, 40) in a window whose
// content starts at (100, 200), the rectangle (0, 0, 10, 10) becomes (120, 240, 130, 250).
CRect CFrame::globalRect(const CRect& frameRect) const {
    CRect r = frameRect;
    CPoint o = windowOrigin();
    r.offset(o.h, o.v);
    Rect wb = {0, 0, 0, 0};
    if (window && IsValidWindowPtr(window)) GetWindowBounds(window, kWindowContentRgn, &wb);
    r.offset(wb.left, wb.top);
    return r;
}

// The reverse of the windowOrigin shift: with the frame at (20, 40), window point (25, 50) is (5,
// 10) in the frame. Fractions are dropped before the subtraction.
CPoint CFrame::fromWindow(double x, double y) const {
    CPoint o = windowOrigin();
    return CPoint(static_cast<CCoord>(x) - o.h, static_cast<CCoord>(y) - o.v);
}

// Fills in what a context needs to draw at once, outside a draw event. `out` is written only on
// success.
bool CFrame::windowTarget(DrawTarget& out) const {
    if (!control || !window || !IsValidWindowPtr(window)) return false;
    // A hidden parent hides the frame too, so the whole chain of superviews must be visible;
    // otherwise the frame would paint over whatever the window shows there.
    for (ControlRef v = control; v; v = HIViewGetSuperview(v))
        if (!HIViewIsVisible(v)) return false;
    platform::Surface s = platform::windowSurface(window);
    if (!s.pixels) return false;
    out.pixels = s.pixels;
    out.width = s.width;
    out.height = s.height;
    out.rowBytes = s.rowBytes;
    CPoint o = windowOrigin();
    out.originX = o.h;
    out.originY = o.v;
    // The clip is the frame's area cut to the surface, so drawing cannot spill onto the host's
    // part of the window.
    out.clip = CRect(o.h, o.v, o.h + size.width(), o.v + size.height());
    out.clip.bound(CRect(0, 0, s.width, s.height));
    return true;
}

// Only marks the area for a later draw event. Parts outside the frame are cut off, and the
// control's bounds origin is added because the system call expects the control's own coordinates.
void CFrame::invalidRect(const CRect rect) {
    if (!control) return;
    CRect r = rect;
    r.bound(size);
    if (r.isEmpty()) return;
    HIRect h = CGRectMake(r.left, r.top, r.width(), r.height());
    HIRect b;
    HIViewGetBounds(control, &b);
    h.origin.x += b.origin.x;
    h.origin.y += b.origin.y;
    HIViewSetNeedsDisplayInRect(control, &h, true);
}

// Hands dirty areas to the system for a later draw event, where updateDirtyViews paints them
// itself. A dirty frame covers its children, so their areas are not collected in that case.
void CFrame::invalidateDirtyViews() {
    if (isDirty()) {
        setDirty(false);
        invalid();
        return;
    }
    std::vector<CRect> rects;
    collectDirtyRects(rects, CPoint(0, 0));
    for (const CRect& r : rects) invalidRect(r);
}

// Paints dirty areas straight away, without waiting for a draw event. It runs from idle and after
// input, so a view only has to mark itself dirty to be redrawn.
void CFrame::updateDirtyViews() {
    std::vector<CRect> rects;
    if (isDirty()) {
        setDirty(false);
        rects.push_back(size);
    } else {
        collectDirtyRects(rects, CPoint(0, 0));
    }
    if (rects.empty()) return;
    DrawTarget t;
    if (!windowTarget(t)) return;
    for (const CRect& r : rects) {
        CRect area = r;
        area.bound(size);
        if (area.isEmpty()) continue;
        // Each area gets a new context, so colours, pen and clip left by one pass do not carry
        // over into the next.
        CDrawContext context(t, this);
        context.setClipRect(area);
        drawRect(&context, area);
    }
}

void CFrame::idle() { updateDirtyViews(); }

// The modal view is painted after the children, so it lies on top. The clip is narrowed to the
// part of it inside updateRect, then set back for whatever the caller draws next.
void CFrame::drawRect(CDrawContext* context, const CRect& updateRect) {
    CViewContainer::drawRect(context, updateRect);
    if (pModalView && pModalView->isVisible()) {
        CRect r;
        pModalView->getViewSize(r);
        r.bound(updateRect);
        if (!r.isEmpty()) {
            context->setClipRect(r);
            pModalView->drawRect(context, r);
            context->setClipRect(updateRect);
        }
    }
}

// ---- Input ----------------------------------------------------------------------------------------

CMouseEventResult CFrame::onMouseDown(CPoint& where, const long& buttons) {
    // A click outside the text being edited ends the edit first.
    if (pFocusView) {
        CRect r;
        pFocusView->getViewSize(r);
        // The test works on a copy because frameToLocal changes the point, and `where` must stay
        // in frame coordinates for the dispatch below.
        CPoint local = where;
        pFocusView->frameToLocal(local);
        if (!r.pointInside(local)) setFocusView(nullptr);
    }
    if (pModalView) {
        CRect r;
        pModalView->getViewSize(r);
        // Clicks beside the modal view are reported as handled, so neither the children nor the
        // host react to them.
        if (!r.pointInside(where)) return kMouseEventHandled;
        CPoint p = where;
        return pModalView->onMouseDown(p, buttons);  // the modal view may release itself here
    }
    return CViewContainer::onMouseDown(where, buttons);
}

CMouseEventResult CFrame::onMouseUp(CPoint& where, const long& buttons) {
    // While a modal view is up, releases and moves are swallowed and do not reach the children.
    if (pModalView) return kMouseEventHandled;
    return CViewContainer::onMouseUp(where, buttons);
}

CMouseEventResult CFrame::onMouseMoved(CPoint& where, const long& buttons) {
    if (pModalView) return kMouseEventHandled;
    return CViewContainer::onMouseMoved(where, buttons);
}

bool CFrame::onWheel(const CPoint& where, const float& distance, const long& buttons) {
    // Unlike clicks, wheel turns are reported as unused here, so the event goes on to other
    // handlers.
    if (pModalView) return false;
    return CViewContainer::onWheel(where, distance, buttons);
}

#if VSTGUI_FACE >= 360
bool CFrame::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance, const long& buttons) {
    if (pModalView) return false;
    return CViewContainer::onWheel(where, axis, distance, buttons);
}
#endif

long CFrame::onKeyDown(VstKeyCode& keyCode) {
    // A focus view gets keys ahead of the modal view, so a text field being edited inside a modal
    // view receives the typing. A result of -1 means the key was not used.
    if (pFocusView) return pFocusView->onKeyDown(keyCode);
    if (pModalView) return pModalView->onKeyDown(keyCode);
    return -1;
}

// ---- Carbon glue ----------------------------------------------------------------------------------

OSStatus CFrame::handleWindowEvent(EventRef event) {
    UInt32 cls = GetEventClass(event), kind = GetEventKind(event);
    if (cls == kEventClassTextInput) {
        // With no view to take keys, the event is passed on at once and the host's shortcuts keep
        // working.
        if (!pFocusView && !pModalView) return eventNotHandledErr;
        // The text input event wraps the original keyboard event, which holds the key code,
        // character and modifiers.
        EventRef raw = nullptr;
        if (GetEventParameter(event, kEventParamTextInputSendKeyboardEvent, typeEventRef, nullptr, sizeof raw, nullptr,
                              &raw) != noErr ||
            !raw)
            return eventNotHandledErr;
        UInt32 code = 0, mods = 0;
        char ch = 0;
        GetEventParameter(raw, kEventParamKeyCode, typeUInt32, nullptr, sizeof code, nullptr, &code);
        GetEventParameter(raw, kEventParamKeyMacCharCodes, typeChar, nullptr, sizeof ch, nullptr, &ch);
        GetEventParameter(raw, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof mods, nullptr, &mods);
        VstKeyCode key = keyCodeOf(code, ch, mods);
        long used = onKeyDown(key);
        updateDirtyViews();
        // A negative result from onKeyDown sends the key on to the next handler.
        return used >= 0 ? static_cast<OSStatus>(noErr) : static_cast<OSStatus>(eventNotHandledErr);
    }
    if (cls != kEventClassMouse || !control) return eventNotHandledErr;
    if (kind == kEventMouseWheelMoved) return eventNotHandledErr;  // comes through the control

    HIPoint wp = {0, 0};
    if (GetEventParameter(event, kEventParamWindowMouseLocation, typeHIPoint, nullptr, sizeof wp, nullptr, &wp) != noErr)
        return eventNotHandledErr;
    // A missing parameter leaves its value at 0, which buttonWord turns into no button or
    // modifier.
    EventMouseButton button = 0;
    UInt32 mods = 0, clicks = 0;
    GetEventParameter(event, kEventParamMouseButton, typeMouseButton, nullptr, sizeof button, nullptr, &button);
    GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof mods, nullptr, &mods);
    GetEventParameter(event, kEventParamClickCount, typeUInt32, nullptr, sizeof clicks, nullptr, &clicks);
    CPoint where = fromWindow(wp.x, wp.y);

    if (kind == kEventMouseDown) {
        DrawTarget t;
        // A press outside the frame, or while it cannot be drawn, belongs to the host. The test
        // comes before onMouseDown, so such a press does not end a text edit either.
        if (!windowTarget(t) || !size.pointInside(where)) return eventNotHandledErr;
        // Cleared first, so that a press during an unfinished drag starts afresh. Only
        // kMouseEventHandled turns tracking on; another result that still counts as taken consumes
        // the press, but the moves and release after it are not followed.
        tracking = false;
        CMouseEventResult r = onMouseDown(where, buttonWord(button, mods, clicks));
        tracking = r == kMouseEventHandled;
        updateDirtyViews();
        return r == kMouseEventNotHandled || r == kMouseEventNotImplemented ? static_cast<OSStatus>(eventNotHandledErr) : static_cast<OSStatus>(noErr);
    }
    // Moves and releases matter only after a press the views took. Once tracking, they are
    // delivered even outside the frame, so a knob can be dragged past its edge.
    if (!tracking) return eventNotHandledErr;
    long buttons = buttonWord(button, mods, 0);
    if (kind == kEventMouseDragged || kind == kEventMouseMoved) {
        onMouseMoved(where, buttons);
    } else if (kind == kEventMouseUp) {
        // Cleared before the views are told, so code run by the release already sees the drag as
        // ended.
        tracking = false;
        onMouseUp(where, buttons);
    }
    updateDirtyViews();
    return noErr;
}

OSStatus CFrame::handleControlEvent(EventRef event) {
    UInt32 cls = GetEventClass(event), kind = GetEventKind(event);
    // The wheel is taken from the control, not from the window, so the system's choice of the
    // control under the pointer decides whether the frame gets it.
    if (cls == kEventClassMouse && kind == kEventMouseWheelMoved) {
        HIPoint wp = {0, 0};
        UInt32 mods = 0;
        EventMouseWheelAxis axis = kEventMouseWheelAxisY;
        SInt32 delta = 0;
        GetEventParameter(event, kEventParamWindowMouseLocation, typeHIPoint, nullptr, sizeof wp, nullptr, &wp);
        GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof mods, nullptr, &mods);
        GetEventParameter(event, kEventParamMouseWheelAxis, typeMouseWheelAxis, nullptr, sizeof axis, nullptr, &axis);
        GetEventParameter(event, kEventParamMouseWheelDelta, typeSInt32, nullptr, sizeof delta, nullptr, &delta);
        CPoint where = fromWindow(wp.x, wp.y);
        float distance = static_cast<float>(delta);
        long buttons = buttonWord(0, mods, 0);
#if VSTGUI_FACE >= 360
        bool used = onWheel(where, axis == kEventMouseWheelAxisX ? kMouseWheelAxisX : kMouseWheelAxisY, distance, buttons);
#else
        // The older wheel interface has no axis, so horizontal turns are left unhandled and do not
        // count as vertical ones.
        bool used = axis == kEventMouseWheelAxisY && onWheel(where, distance, buttons);
#endif
        updateDirtyViews();
        return used ? static_cast<OSStatus>(noErr) : static_cast<OSStatus>(eventNotHandledErr);
    }
    if (cls == kEventClassControl && kind == kEventControlDraw) {
        CGContextRef cg = nullptr;
        RgnHandle rgn = nullptr;
        GetEventParameter(event, kEventParamCGContextRef, typeCGContextRef, nullptr, sizeof cg, nullptr, &cg);
        GetEventParameter(event, kEventParamRgnHandle, typeQDRgnHandle, nullptr, sizeof rgn, nullptr, &rgn);
        // If the event brings no drawing context, cg stays null and the context falls back to the
        // frame's window surface.
        CDrawContext context(this, cg, window);
        // Without a region the whole frame is redrawn.
        CRect area = size;
        if (rgn) {
            Rect rb;
            GetRegionBounds(rgn, &rb);
            // The region is in the view's coordinates when composited, the window's otherwise.
            WindowAttributes attrs = 0;
            GetWindowAttributes(window, &attrs);
            // Outside compositing the frame's origin is taken off: with the frame at (20, 40), a
            // region of (30, 50, 80, 90) becomes (10, 10, 60, 50). When composited there is
            // nothing to subtract.
            CPoint o = (attrs & kWindowCompositingAttribute) ? CPoint(0, 0) : windowOrigin();
            area = CRect(rb.left - o.h, rb.top - o.v, rb.right - o.h, rb.bottom - o.v);
            area.bound(size);
        }
        if (!area.isEmpty()) {
            context.setClipRect(area);
            drawRect(&context, area);
        }
        // The draw event counts as handled even when the area was empty, since there was nothing
        // to paint.
        return noErr;
    }
    return eventNotHandledErr;
}

END_NAMESPACE_VSTGUI
