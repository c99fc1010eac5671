/*
 * Ties a tree of views to a control in a Carbon window: construction creates the control, its
 * event handlers and an offscreen pixel map with a canvas attached. Mouse, wheel and key calls go
 * to the modal view, the focus view or the children, depending on the kind of event, and the
 * hover, focus, modal and mouse-down pointers carry state from one call to the next. Redraws are
 * requested through invalidRect, and copyToWindow puts finished pixels into the window's surface.
 * Size and position code has two branches throughout, because composited and non-composited
 * windows measure coordinates differently. Edit and idle calls go on to the editor when there is
 * one.
 */
#include "sulvex/gui/toolkit/CFrame.h"

#include "sulvex/gui/toolkit/CDrawContext.h"
#include "sulvex/gui/toolkit/TenroFrameServices.h"
#include "sulvex/gui/toolkit/TenroWindow.h"
#include "platform/Desktop.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace Tenro {

// Shared by all frames in the process and refreshed by each CFrame constructor. It is 0 until the
// first one has run, which setCursor would take for an old system.
SInt32 pSystemVersion = 0;
bool hiToolboxAllowFocusChange = true;

namespace {

// Converts a view dimension to a pixel count. The negated test also catches NaN, so NaN, zero and
// negative sizes all give 0; 300.9 gives 300.
unsigned clampToUnsigned(double v)
{
    if (!(v > 0.0))
        return 0;
    if (v >= 4294967295.0)
        return 4294967295u;
    return static_cast<unsigned>(v);
}

// Fits a coordinate into QuickDraw's 16-bit range, rounding toward zero: -3.7 gives -3 and 40000
// gives 32767. NaN fails the first comparison and gives -32768.
short truncShort(double v)
{
    if (!(v > -32768.0))
        return -32768;
    if (v >= 32767.0)
        return 32767;
    return static_cast<short>(std::trunc(v));
}

} // namespace

// ---- the frame services the views use -------------------------------------------------------

CViewContainer* frameAsContainer(CFrame* frame) { return frame; }
// Like the forwards below it, this calls straight through the pointer, so the frame must not be
// null.
void frameOnViewRemoved(CFrame* frame, CView* view) { frame->onViewRemoved(view); }
void* frameGetEditor(CFrame* frame) { return frame->getEditor(); }
void frameGetCurrentLocation(CFrame* frame, CPoint& where) { frame->getCurrentLocation(where); }
CDrawContext* frameCreateDrawContext(CFrame* frame) { return frame->createDrawContext(); }
void frameSetFocusView(CFrame* frame, CView* view) { frame->setFocusView(view); }
void frameBeginEdit(CFrame* frame, long tag) { frame->beginEdit(tag); }
void frameEndEdit(CFrame* frame, long tag) { frame->endEdit(tag); }
long frameGetTicks(CFrame* frame) { return static_cast<long>(frame->getTicks()); }
void frameDoIdleStuff(CFrame* frame) { frame->doIdleStuff(); }

// ---- construction and teardown --------------------------------------------------------------

CFrame::CFrame(const CRect& size, void* systemWindow, VSTGUIEditorInterface* editor)
    : CViewContainer(size, nullptr, nullptr), m_editor(editor), m_systemWindow(systemWindow)
{
    // The frame is the top of its tree, so it is its own parent frame and counts as attached from
    // the start, before any view is added.
    m_parentFrame = this;
    m_attached = true;
    // The result is not kept: without a window or a control the object still gets built, with
    // m_control null, which is why later methods test m_control before using it.
    initFrame(systemWindow);
    Gestalt(gestaltSystemVersion, &pSystemVersion);
}

CFrame::~CFrame()
{
    // The modal view goes first and with withForget false, so that the removeAll(true) below does
    // not include it.
    if (m_modalView)
        removeView(m_modalView, false);
    setCursor(kCursorDefault);
    m_dropActive = false;
    if (m_frameContext)
        m_frameContext->forget();
    m_frameContext = nullptr;
    m_parentFrame = nullptr;
    // Cleared before the views go, so that nothing reached during their removal finds a pointer to
    // a view already released.
    m_modalView = m_focusView = m_mouseOverView = nullptr;
    removeAll(true);

    // These two handlers sit on the window's event target, not on the control's, and carry this
    // frame as their user data. The window can outlive the frame, so they have to be removed by
    // hand.
    if (m_mouseEventHandler)
        RemoveEventHandler(m_mouseEventHandler);
    if (m_textEventHandler)
        RemoveEventHandler(m_textEventHandler);
    if (m_control) {
        // The control's tree hands its reference back when the control leaves it; that one is
        // released in either kind of window (a non-composited window would otherwise keep a
        // removed control forever). Then the frame's own reference goes.
        if (HIViewGetSuperview(m_control) && HIViewRemoveFromSuperview(m_control) == noErr)
            CFRelease(m_control);
        CFRelease(m_control);
        m_control = nullptr;
    }
    // The canvas draws into the pixel map's buffer, so it goes before the buffer does.
    delete m_canvas;
    m_canvas = nullptr;
    if (m_pixelMap) {
        m_pixelMap->destroy();
        delete m_pixelMap;
        m_pixelMap = nullptr;
    }
}

// Creates the control, hooks up its events, places it in the window and builds the offscreen. It
// returns false, with no control and no offscreen, when there is no window or the control cannot
// be created.
bool CFrame::initFrame(void* systemWindow)
{
    if (!systemWindow)
        return false;
    m_hasFocus = false;
    WindowRef window = static_cast<WindowRef>(systemWindow);
    // Taken while m_size still holds the position the caller asked for; further down m_size is
    // moved to the origin and that position lives on only in the control.
    const Rect r = {truncShort(m_size.top), truncShort(m_size.left), truncShort(m_size.bottom),
                    truncShort(m_size.right)};
    const OSStatus err = CreateUserPaneControl(window, &r, 0x12001026, &m_control);
    if (err != noErr) {
        std::fprintf(stderr, "Could not create Control : %d\n", static_cast<int>(err));
        m_control = nullptr;
        return false;
    }
    CFRetain(m_control); // the frame's own reference: the control may leave its tree first

    static const EventTypeSpec controlEvents[] = {
        {kEventClassControl, kEventControlDraw},
        {kEventClassControl, kEventControlHitTest},
        {kEventClassControl, kEventControlClick},
        {kEventClassControl, kEventControlDragEnter},
        {kEventClassControl, kEventControlDragWithin},
        {kEventClassControl, kEventControlDragLeave},
        {kEventClassControl, kEventControlDragReceive},
        {kEventClassControl, kEventControlInitialize},
        {kEventClassControl, kEventControlGetClickActivation},
        {kEventClassControl, kEventControlGetOptimalBounds},
        {kEventClassControl, kEventControlSetFocusPart},
        {kEventClassControl, kEventControlGetFocusPart},
        {kEventClassKeyboard, kEventRawKeyDown},
        {kEventClassKeyboard, kEventRawKeyRepeat},
        {kEventClassMouse, kEventMouseWheelMoved},
        {kEventClassScrollable, kEventScrollableGetInfo},
        {kEventClassScrollable, kEventScrollableScrollTo},
    };
    InstallEventHandler(GetControlEventTarget(m_control), carbonEventHandler,
                        sizeof controlEvents / sizeof controlEvents[0], controlEvents, this, nullptr);
    static const EventTypeSpec textEvents[] = {
        {kEventClassTextInput, kEventTextInputUnicodeForKeyEvent}};
    // Text input and the mouse events below are caught at the window, so they arrive for the whole
    // window and not just for the control's area. Both handler references are kept for the
    // destructor.
    InstallEventHandler(GetWindowEventTarget(window), carbonEventHandler, 1, textEvents, this,
                        &m_textEventHandler);
    static const EventTypeSpec mouseEvents[] = {
        {kEventClassMouse, kEventMouseDown},
        {kEventClassMouse, kEventMouseUp},
        {kEventClassMouse, kEventMouseMoved},
        {kEventClassMouse, kEventMouseDragged},
    };
    // The count has to match the number of entries in mouseEvents.
    InstallEventHandler(GetWindowEventTarget(window), carbonMouseEventHandler, 4, mouseEvents, this,
                        &m_mouseEventHandler);

    SetControlDragTrackingEnabled(m_control, true);
    SetAutomaticControlDragTrackingEnabledForWindow(window, true);

    // A composited window takes the control as a subview of its content view, or of the root view
    // if no content view is found. A non-composited one needs a root control to embed into, which
    // is created here if the window has none yet.
    if (isWindowComposited(window)) {
        HIViewRef content = nullptr;
        HIViewRef root = HIViewGetRoot(window);
        if (HIViewFindByID(root, kHIViewWindowContentID, &content) != noErr || !content)
            content = root;
        HIViewAddSubview(content, m_control);
    } else {
        ControlRef root = nullptr;
        GetRootControl(window, &root);
        if (!root)
            CreateRootControl(window, &root);
        EmbedControl(m_control, root);
    }

    // From here on frame coordinates start at 0,0: a frame asked for at 20,30 to 420,330 becomes
    // 0,0 to 400,300, while its control stays at 20,30.
    m_size.offset(-m_size.left, -m_size.top);
    setDropActive(true);

    if (m_pixelMap) {
        m_pixelMap->destroy();
        delete m_pixelMap;
    }
    m_pixelMap = new agg::pixel_map;
    // The offscreen has 32 bits per pixel; copyToWindow counts on that when it multiplies pixel
    // columns by 4.
    m_pixelMap->create(clampToUnsigned(m_size.width()), clampToUnsigned(m_size.height()),
                       agg::org_color32, 0);
    delete m_canvas;
    m_canvas = new QuarnAGG;
    m_canvas->attach(m_pixelMap->buf(), m_pixelMap->width(), m_pixelMap->height(),
                     m_pixelMap->row_bytes());
    return true;
}

// ---- small operations ------------------------------------------------------------------------

bool CFrame::open(CPoint*) { return false; }
bool CFrame::close() { return false; }

void CFrame::idle()
{
    if (m_open)
        invalidateDirtyViews();
}

void CFrame::doIdleStuff()
{
    if (m_editor)
        m_editor->doIdleStuff();
}

// Milliseconds since startup, from the system's ticks of a sixtieth of a second: 90 ticks give
// 1500. The value moves in steps of 16 or 17, so shorter spans can measure as 0.
unsigned long CFrame::getTicks() const
{
    // 64-bit product: the 32-bit one wraps after about 19.9 hours of ticks.
    return static_cast<unsigned long>(static_cast<uint64_t>(TickCount()) * 1000u / 60u);
}

long CFrame::getKnobMode() const { return m_editor ? m_editor->getKnobMode() : 0; }

void CFrame::beginEdit(long index)
{
    if (m_editor)
        m_editor->beginEdit(index);
}

void CFrame::endEdit(long index)
{
    if (m_editor)
        m_editor->endEdit(index);
}

// The caller owns the new context and releases it with forget, as drawRect does with the one it
// makes itself.
CDrawContext* CFrame::createDrawContext()
{
    return new CDrawContext(this, nullptr, m_systemWindow);
}

bool CFrame::isTypeOf(const char* s) const
{
    return std::strcmp(s, "CFrame") == 0 || CViewContainer::isTypeOf(s);
}

void CFrame::getCurrentLocation(CPoint& where) { getCurrentMouseLocation(where); }

// Drops the frame's bare pointers to a view that is leaving the tree. The view gets no looseFocus
// or onMouseExited call from here.
void CFrame::onViewRemoved(CView* view)
{
    if (m_mouseOverView == view)
        m_mouseOverView = nullptr;
    if (m_focusView == view)
        m_focusView = nullptr;
}

CView* CFrame::getCurrentView() const
{
    return m_modalView ? m_modalView : CViewContainer::getCurrentView();
}

// ---- drawing and invalidation ----------------------------------------------------------------

void CFrame::draw(CDrawContext* context) { drawRect(context, m_size); }

// Draws the children within updateRect, using the given context, else the frame's own, else a
// temporary one, and records how long it took in milliseconds.
void CFrame::drawRect(CDrawContext* context, const CRect& updateRect)
{
    const unsigned long start = getTicks();
    m_firstDraw = false;
    if (!context)
        context = m_frameContext;
    const bool made = !context;
    // A new context starts with a reference and a borrowed one gains one here, so the single
    // forget at the end is right in both cases: it deletes the first and leaves the second to its
    // owner.
    if (made)
        context = new CDrawContext(this, nullptr, m_systemWindow);
    else
        context->remember();

    // The context's offset is taken off the old clip so that it can be intersected with
    // updateRect. The same adjusted rectangle is put back after drawing.
    CRect oldClip = context->getClipRect();
    oldClip.offset(-context->getOffset().x, -context->getOffset().y);
    CRect clip = updateRect;
    clip.bound(oldClip);
    context->setClipRect(clip);
    if (updateRect.width() > 0 && updateRect.height() > 0)
        CViewContainer::drawRect(context, updateRect);
    context->setClipRect(oldClip);
    context->forget();
    m_lastDrawTime = static_cast<long>(getTicks() - start);
}

// Asks for the whole frame to be redrawn, then clears the frame's own dirty flag because that
// request already covers it.
void CFrame::invalid()
{
    invalidRect(m_size);
    setDirty(false);
}

void CFrame::invalidRect(CRect rect)
{
    if (!m_visible || !m_control)
        return;
    WindowRef window = static_cast<WindowRef>(m_systemWindow);
    // InvalWindowRect wants window coordinates, so the control's origin is added: with the control
    // at 10,40, a rectangle from 5,5 to 25,15 becomes 15,45 to 35,55. In a composited window the
    // rectangle stays relative to the control.
    if (!isWindowComposited(window)) {
        HIRect f;
        HIViewGetFrame(m_control, &f);
        rect.offset(m_size.left, m_size.top);
        rect.offset(f.origin.x, f.origin.y);
        const Rect r = {truncShort(rect.top), truncShort(rect.left), truncShort(rect.bottom),
                        truncShort(rect.right)};
        InvalWindowRect(window, &r);
        return;
    }
    const HIRect r = CGRectMake(rect.left, rect.top, rect.width(), rect.height());
    HIViewSetNeedsDisplayInRect(m_control, &r, true);
}

// Only marks the direct children that meet the rectangle as dirty; the request to redraw comes
// later, through idle. Edges count as meeting, so a view ending at x 100 is marked by a rectangle
// starting at 100.
void CFrame::invalidate(const CRect& rect)
{
    for (long i = 0, n = getNbViews(); i < n; ++i) {
        CView* v = getView(i);
        const CRect& s = v->getViewSize();
        if (s.left <= rect.right && rect.left <= s.right && s.top <= rect.bottom &&
            rect.top <= s.bottom)
            v->setDirty(true);
    }
}

// Copies the pixel map row by row to the control's place in the window surface, cut to the clip.
// Nothing is blended or converted, so both sides must use the same 4-byte pixel layout.
void CFrame::copyToWindow(const agg::pixel_map& pixels)
{
    WindowRef window = static_cast<WindowRef>(m_systemWindow);
    platform::Surface surface = platform::windowSurface(window);
    if (!surface.pixels || !m_control)
        return;
    // The control's top-left corner in window pixels.
    HIPoint origin = {0, 0};
    if (isWindowComposited(window)) {
        HIViewConvertPoint(&origin, m_control, nullptr);
    } else {
        HIRect f;
        HIViewGetFrame(m_control, &f);
        origin = f.origin;
    }
    int clipLeft = 0, clipTop = 0, clipRight = surface.width, clipBottom = surface.height;
    platform::ContextTarget target;
    // When a draw target is set and can be resolved, its clip replaces the full surface as the
    // limit of the copy.
    if (m_drawTarget && platform::contextTarget(m_drawTarget, target)) {
        clipLeft = target.clipLeft;
        clipTop = target.clipTop;
        clipRight = target.clipRight;
        clipBottom = target.clipBottom;
    }
    // Floor, not a plain cast, so that fractional origins round the same way on both sides of
    // zero: -0.5 becomes -1.
    const int ox = static_cast<int>(std::floor(origin.x)), oy = static_cast<int>(std::floor(origin.y));
    for (unsigned y = 0; y < pixels.height(); ++y) {
        const int wy = oy + static_cast<int>(y);
        if (wy < clipTop || wy >= clipBottom)
            continue;
        // With ox 10, a map 200 wide and a clip from 50 to 120, x0 is 50 and x1 is 120: the copy
        // takes 70 pixels, or 280 bytes, starting at column 40 of the source row.
        const int x0 = std::max(clipLeft, ox), x1 = std::min(clipRight, ox + static_cast<int>(pixels.width()));
        if (x1 <= x0)
            continue;
        std::memcpy(surface.pixels + static_cast<size_t>(wy) * surface.rowBytes + size_t(x0) * 4,
                    pixels.buf() + size_t(y) * size_t(pixels.row_bytes()) + size_t(x0 - ox) * 4,
                    size_t(x1 - x0) * 4);
    }
}

// ---- mouse ------------------------------------------------------------------------------------

long CFrame::onMouseDown(CPoint& where, const long& buttons)
{
    // Forgets the previous press and ends the hover first, so the view under the pointer gets its
    // exit before any view hears of the press. A later move can then enter it afresh.
    m_mouseDownView = nullptr;
    if (m_mouseOverView) {
        m_mouseOverView->onMouseExited(where, buttons);
        if (m_mouseObserver)
            m_mouseObserver->onMouseExited(m_mouseOverView, this);
        m_mouseOverView = nullptr;
    }
    // A modal view takes every press: one that misses it, or that it declines, ends here as not
    // handled and never reaches the other children.
    if (m_modalView) {
        if (!m_modalView->hitTest(where, buttons) ||
            m_modalView->onMouseDown(where, buttons) != kMouseEventHandled)
            return kMouseEventNotHandled;
        m_mouseDownView = m_modalView;
        return kMouseEventHandled;
    }
    return CViewContainer::onMouseDown(where, buttons);
}

long CFrame::onMouseUp(CPoint& where, const long& buttons)
{
    return CViewContainer::onMouseUp(where, buttons);
}

// A modal view gets all moves. Otherwise the container has the first say, and only a move it
// leaves unhandled goes on to the hover tracking below.
long CFrame::onMouseMoved(CPoint& where, const long& buttons)
{
    if (m_modalView)
        return m_modalView->onMouseMoved(where, buttons);
    const long r = CViewContainer::onMouseMoved(where, buttons);
    if (r != kMouseEventNotHandled)
        return r;
    CView* v = getViewAt(where, true);
    if (v == m_mouseOverView) {
        if (v && v->getEnabled()) {
            CPoint p = where;
            v->frameToLocal(p);
            // Without a mouse-down view the buttons are reported as 0, so a button pressed
            // elsewhere does not look like a drag to the view being hovered.
            const long b = m_mouseDownView ? buttons : 0;
            return v->onMouseMoved(p, b);
        }
        return kMouseEventNotHandled;
    }
    // The pointer has changed views: the old one gets its exit before the new one gets its entry,
    // each in its own coordinates. The new view receives no onMouseMoved for this move, only for
    // later ones.
    if (m_mouseOverView) {
        CPoint p = where;
        m_mouseOverView->frameToLocal(p);
        m_mouseOverView->onMouseExited(p, buttons);
        if (m_mouseObserver)
            m_mouseObserver->onMouseExited(m_mouseOverView, this);
    }
    m_mouseOverView = nullptr;
    if (v) {
        CPoint p = where;
        v->frameToLocal(p);
        v->onMouseEntered(p, buttons);
        m_mouseOverView = v;
        if (m_mouseObserver)
            m_mouseObserver->onMouseEntered(v, this);
    }
    return kMouseEventHandled;
}

// Runs a whole click: the press, then a loop that blocks until release, sending moves and finally
// onMouseUp. A press nobody handles ends it at once, with no onMouseUp.
void CFrame::mouse(CDrawContext* context, CPoint& where, long buttons)
{
    if (!context)
        context = m_frameContext;
    if (!context)
        return;
    // -1 asks for the buttons that are down now.
    if (buttons == -1)
        buttons = context->getMouseButtons();
    if (onMouseDown(where, buttons) != kMouseEventHandled)
        return;
    const CPoint start = where;
    const long held = buttons & (kLButton | kMButton | kRButton);
    // A call that starts with no button down (the click already released) has nothing to track.
    if (!held) {
        CPoint p = where;
        onMouseUp(p, buttons);
        return;
    }
    for (;;) {
        // The loop keeps the caller from returning to its event loop, so the editor's idle work is
        // done here on each pass.
        doIdleStuff();
        const long now = context->getMouseButtons();
        CPoint p;
        context->getMouseLocation(p);
        // Releasing any one of the buttons held at the start ends the tracking: after a press with
        // left and right, letting go of right is enough.
        if ((now & held) != held) {
            onMouseUp(p, now);
            return;
        }
        // Compared with the press point, not the last position: a pointer that has not left it
        // sends no moves, while elsewhere each pass sends one even if the pointer rests.
        if (p != start)
            onMouseMoved(p, now);
    }
}

// ---- wheel and keys --------------------------------------------------------------------------

bool CFrame::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                     const long& buttons)
{
    (void)axis; // the children hear a plain distance
    // Goes from the last child to the first, so that where views overlap the one added later is
    // asked first. The first that handles the wheel ends the search.
    for (long i = getNbViews() - 1; i >= 0; --i) {
        CView* v = getView(i);
        if (!v || !v->isVisible() || !v->getMouseEnabled() || !v->hitTest(where, buttons) ||
            !v->getEnabled())
            continue;
        if (v->onWheel(where, distance, buttons)) {
            m_mouseDownView = v;
            return true;
        }
    }
    return false;
}

bool CFrame::onWheel(const CPoint& where, const float& distance, const long& buttons)
{
    return onWheel(where, kMouseWheelAxisY, distance, buttons);
}

// Offers the key to the focus view, then to the modal view, and each next step runs only while the
// answer is still -1. Tab therefore moves the focus only if neither view used it, with modifier
// bit 0 reversing the direction.
long CFrame::onKeyDown(VstKeyCode& keyCode)
{
    long r = -1;
    if (m_focusView)
        r = m_focusView->onKeyDown(keyCode);
    if (r == -1 && m_modalView)
        r = m_modalView->onKeyDown(keyCode);
    if (r == -1 && keyCode.virt == 2) // Tab
        r = advanceNextFocusView(m_focusView, (keyCode.modifier & 1) != 0) ? 1 : -1;
    return r;
}

long CFrame::onKeyUp(VstKeyCode& keyCode)
{
    long r = -1;
    if (m_focusView)
        r = m_focusView->onKeyUp(keyCode);
    if (r == -1 && m_modalView)
        r = m_modalView->onKeyUp(keyCode);
    return r;
}

// ---- focus and modal view --------------------------------------------------------------------

void CFrame::setFocusView(CView* view)
{
    // Static, so it covers all frames. A setFocusView call made from within looseFocus is ignored
    // instead of nesting, and the focus chosen by the outer call stands.
    static bool inProgress = false;
    if (view == m_focusView || inProgress)
        return;
    inProgress = true;
    CView* old = m_focusView;
    // Changed before looseFocus runs, so the old view already sees the new focus if it asks the
    // frame.
    m_focusView = view;
    if (view && view->wantsFocus())
        view->setDirty(true);
    if (old) {
        if (old->wantsFocus())
            old->setDirty(true);
        old->looseFocus();
    }
    inProgress = false;
}

bool CFrame::advanceNextFocusView(CView* oldFocus, bool reverse)
{
    // While a modal view is up the focus cannot leave it: a modal container moves it among its own
    // children, and a plain view can only take it once.
    if (m_modalView) {
        if (m_modalView->isTypeOf("CViewContainer"))
            return static_cast<CViewContainer*>(m_modalView)->advanceNextFocusView(oldFocus, reverse);
        if (oldFocus != m_modalView) {
            setFocusView(m_modalView);
            return true;
        }
        return false;
    }
    if (!oldFocus) {
        oldFocus = m_focusView;
        if (!oldFocus)
            return CViewContainer::advanceNextFocusView(nullptr, reverse);
    }
    // For a direct child, running out of views clears the focus and returns false, so the next
    // call without a starting view begins from the container's own search.
    if (isChild(oldFocus)) {
        if (CViewContainer::advanceNextFocusView(oldFocus, reverse))
            return true;
        setFocusView(nullptr);
        return false;
    }
    CView* child = oldFocus;
    CView* parent = oldFocus->getParentView();
    // For a deeper view, tries each enclosing container in turn. With a knob in container A in the
    // frame, A is asked for a view after the knob; if it has none, the walk reaches the frame,
    // which calls itself with A and goes on to the views after A.
    while (parent && parent->notify(this, kMsgCheckIfViewContainer) == 1) {
        // At the top the frame goes on after the container the walk came from.
        if (parent == this)
            return advanceNextFocusView(child, reverse);
        if (static_cast<CViewContainer*>(parent)->advanceNextFocusView(child, reverse))
            return true;
        child = parent;
        parent = parent->getParentView();
    }
    return CViewContainer::advanceNextFocusView(oldFocus, reverse);
}

// Shows a view as modal, or ends the modal state when given null. One modal view at a time: a
// second is refused until the first is taken down, and so is a view already attached somewhere.
bool CFrame::setModalView(CView* view)
{
    if (view && m_modalView)
        return false;
    if (view && view->isAttached())
        return false;
    // Reached only with a null view, since the first test turns away a new view while another is
    // up.
    if (m_modalView)
        removeView(m_modalView, false);
    m_modalView = view;
    if (view)
        return addView(view);
    return true;
}

bool CFrame::removeView(CView* view, const bool& withForget)
{
    // Cleared here too, so removing the modal view by the ordinary route also ends the modal
    // state.
    if (m_modalView == view)
        m_modalView = nullptr;
    return CViewContainer::removeView(view, withForget);
}

bool CFrame::removeAll(const bool& withForget)
{
    m_modalView = m_focusView = m_mouseOverView = nullptr;
    return CViewContainer::removeAll(withForget);
}

// ---- window queries --------------------------------------------------------------------------

bool CFrame::getCurrentMouseLocation(CPoint& where) const
{
    WindowRef window = static_cast<WindowRef>(m_systemWindow);
    CGrafPtr previous = nullptr;
    // GetMouse answers in the coordinates of the current port, so the window's port is made
    // current for the call. The earlier port is put back only if the swap really changed it.
    const bool swapped = QDSwapPort(GetWindowPort(window), &previous);
    Point p = {0, 0};
    GetMouse(&p);
    if (swapped)
        QDSwapPort(previous, nullptr);
    HIPoint hp = {static_cast<CGFloat>(p.h), static_cast<CGFloat>(p.v)};
    if (m_control) {
        HIViewRef content = nullptr;
        HIViewFindByID(HIViewGetRoot(window), kHIViewWindowContentID, &content);
        HIPointConvert(&hp, kHICoordSpaceView, content, kHICoordSpaceView, m_control);
        if (!isWindowComposited(window)) {
            // One coordinate space without compositing: the control's own origin is subtracted.
            HIRect f;
            HIViewGetFrame(m_control, &f);
            hp.x -= f.origin.x;
            hp.y -= f.origin.y;
        }
    }
    where = CPoint(hp.x, hp.y);
    return true;
}

long CFrame::getCurrentMouseButtons() const
{
    const UInt32 state = GetCurrentButtonState();
    const UInt32 mods = GetCurrentKeyModifiers();
    long b = CDrawContext::mouseButtonsFrom(state, mods);
    // The system's button state has one bit per button starting with the first, so 8 is the fourth
    // button and 16 the fifth; both are added to what mouseButtonsFrom reports.
    if (state & 8u)
        b |= kButton4;
    if (state & 16u)
        b |= kButton5;
    return b;
}

void CFrame::setCursor(CCursorType type)
{
    ThemeCursor c = kThemeArrowCursor;
    switch (type) {
    case kCursorWait:
        c = kThemeWatchCursor;
        break;
    case kCursorHSize:
        // The system version is in binary-coded decimal: 0x1030 is 10.3 and 0x1020 is 10.2. Older
        // systems get a substitute in place of the newer theme cursors.
        c = pSystemVersion < 0x1030 ? kThemeCrossCursor : kThemeResizeLeftRightCursor;
        break;
    case kCursorVSize:
        c = pSystemVersion < 0x1030 ? kThemeCrossCursor : kThemeResizeUpDownCursor;
        break;
    case kCursorSizeAll:
    case kCursorNESWSize:
    case kCursorNWSESize:
        c = kThemeCrossCursor;
        break;
    case kCursorCopy:
        c = kThemeCopyArrowCursor;
        break;
    case kCursorNotAllowed:
        c = pSystemVersion < 0x1020 ? kThemeArrowCursor : kThemeNotAllowedCursor;
        break;
    case kCursorHand:
        c = kThemeOpenHandCursor;
        break;
    default:
        break;
    }
    SetThemeCursor(c);
}

// ---- size and position -----------------------------------------------------------------------

void CFrame::setViewSize(CRect& rect, bool) { setSize(rect.width(), rect.height()); }

// Resizes window, control, views and offscreen together. Returns false, with nothing changed, when
// the frame is not open or already has this size.
bool CFrame::setSize(double width, double height)
{
    if (!m_open || (width == m_size.width() && height == m_size.height()))
        return false;
    const double oldWidth = m_size.width(), oldHeight = m_size.height();
    CRect size = m_size;
    size.right = size.left + width;
    size.bottom = size.top + height;
    WindowRef window = static_cast<WindowRef>(m_systemWindow);
    if (!isWindowComposited(window)) {
        Rect port;
        GetPortBounds(GetWindowPort(window), &port);
        // The window changes by the frame's difference, so space around the frame is kept: a port
        // 520 wide with the frame going from 500 to 600 becomes 620. Composited windows are not
        // resized here.
        SizeWindow(window, truncShort(port.right - port.left - oldWidth + width),
                   truncShort(port.bottom - port.top - oldHeight + height), true);
    }
    if (m_control) {
        HIRect f;
        HIViewGetFrame(m_control, &f);
        f.size = CGSize{width, height};
        HIViewSetFrame(m_control, &f);
    }
    CViewContainer::setViewSize(size, true);
    // A new size needs an offscreen of that size, with the canvas attached to it again.
    if (m_pixelMap && m_canvas) {
        // Until attach runs again the canvas still refers to the old buffer, so nothing may draw
        // between these calls.
        m_pixelMap->destroy();
        m_pixelMap->create(clampToUnsigned(width), clampToUnsigned(height), agg::org_color32, 0);
        m_canvas->attach(m_pixelMap->buf(), m_pixelMap->width(), m_pixelMap->height(),
                         m_pixelMap->row_bytes());
    }
    return true;
}

// Moves the control within its parent by the distance from its present origin: from x 10 to x 30
// is a move by 20. These are not the screen coordinates that getPosition returns.
bool CFrame::setPosition(double x, double y)
{
    if (!m_open || !m_control)
        return false;
    HIRect f;
    if (HIViewGetFrame(m_control, &f) != noErr)
        return false;
    return HIViewMoveBy(m_control, x - f.origin.x, y - f.origin.y) == noErr;
}

// Gives the frame's place on the screen: the window content's corner plus the control's origin
// inside it, less the scroll offset. Content at 100, control at 20 and a scroll of 5 give 115.
bool CFrame::getPosition(double& x, double& y) const
{
    if (!m_open)
        return false;
    WindowRef window = static_cast<WindowRef>(m_systemWindow);
    Rect content = {0, 0, 0, 0};
    GetWindowBounds(window, kWindowContentRgn, &content);
    x = content.left;
    y = content.top;
    if (m_control) {
        if (isWindowComposited(window)) {
            HIPoint p = {0, 0};
            HIViewRef view = nullptr;
            HIViewFindByID(HIViewGetRoot(window), kHIViewWindowContentID, &view);
            HIViewConvertPoint(&p, m_control, view);
            x += p.x;
            y += p.y;
        } else {
            HIRect f;
            HIViewGetFrame(m_control, &f);
            x += f.origin.x;
            y += f.origin.y;
        }
    }
    x -= m_scrollX;
    y -= m_scrollY;
    return true;
}

// Gives the control's frame, whose corner is its position in the parent, unlike m_size, which
// starts at 0,0. Without a usable control it falls back to the bounds of the window's port.
bool CFrame::getSize(CRect* rect) const
{
    if (!m_open || !rect)
        return false;
    HIRect f;
    if (m_control && HIViewGetFrame(m_control, &f) == noErr) {
        *rect = CRect(f.origin.x, f.origin.y, f.origin.x + f.size.width, f.origin.y + f.size.height);
    } else {
        Rect port;
        GetPortBounds(GetWindowPort(static_cast<WindowRef>(m_systemWindow)), &port);
        *rect = CRect(port.left, port.top, port.right, port.bottom);
    }
    return true;
}

} // namespace Tenro
