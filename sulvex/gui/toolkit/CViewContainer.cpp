/*
 * Keeps child views in a doubly linked list whose order is also the stacking order: drawing walks
 * it from m_first, while hit tests and events walk it from m_last, so the child drawn last is
 * asked first. Points and rectangles arrive in the parent's coordinates, are shifted by the
 * top-left of m_size and then handed to children, so nested containers repeat the same step.
 * Invalidation runs the other way, clipped and shifted upward until it reaches the frame.
 * m_mouseDownView and m_dragView remember which child a press or drag belongs to between calls,
 * and must be cleared when that child leaves the list.
 */
#include "sulvex/gui/toolkit/CViewContainer.h"

#include "sulvex/gui/toolkit/CBitmap.h"
#include "sulvex/gui/toolkit/CCView.h"
#include "sulvex/gui/toolkit/CControl.h"
#include "sulvex/gui/toolkit/CDrawContext.h"
#include "sulvex/gui/toolkit/TenroFrameServices.h"

#include <cstring>

namespace Tenro {

namespace {
const long kModifierBits = kShift | kControl | kAlt | kApple;
}

// The frame is stored at once, before attached() runs, because getViewAt, getContainerAt and the
// drag methods give up when m_parentFrame is null.
CViewContainer::CViewContainer(const CRect& size, CFrame* frame, CBitmap* background)
    : CView(size), m_backgroundColor(kBlackCColor)
{
    m_parentFrame = frame;
    setBackground(background);
}

// Children are copied in list order, which keeps the stacking order. m_mouseDownView and
// m_dragView stay null from their initialisers, since the other container's values would point at
// children that are not in this list.
CViewContainer::CViewContainer(const CViewContainer& other)
    : CView(other),
      m_backgroundColor(other.m_backgroundColor),
      m_backgroundOffset(other.m_backgroundOffset),
      m_useOffscreen(other.m_useOffscreen)
{
    for (CCView* n = other.m_first; n; n = n->pNext) {
        // The container keeps the copy's first reference, as if it had made and added it.
        addView(n->pView->newCopy());
    }
}

CViewContainer::~CViewContainer()
{
    removeAll(true);
}

// Both edges count as inside, so neighbours covering 0 to 10 and 10 to 20 both contain x = 10. The
// callers walk from m_last, which gives such a point to the upper child.
bool CViewContainer::inArea(const CView* view, const CPoint& p)
{
    const CRect& a = view->getMouseableArea();
    return p.x >= a.left && p.x <= a.right && p.y >= a.top && p.y <= a.bottom;
}

bool CViewContainer::addView(CView* view)
{
    return addView(view, static_cast<CView*>(nullptr));
}

// The mouse settings are applied after the insertion succeeds, so a refused view keeps the ones it
// had.
bool CViewContainer::addView(CView* view, CRect& mouseableArea, bool mouseEnabled)
{
    if (!addView(view))
        return false;
    view->setMouseEnabled(mouseEnabled);
    view->setMouseableArea(mouseableArea);
    return true;
}

// Appends when before is null, otherwise links the view in just under before. A false return means
// that no node was made and no reference taken, so the caller still owns the view.
bool CViewContainer::addView(CView* view, CView* before)
{
    // A view may sit in one list at a time: one that is attached somewhere, or is already a child
    // here, is refused.
    if (!view || view->isAttached() || isChild(view))
        return false;
    auto* node = new CCView(view);
    if (!m_first) {
        m_first = m_last = node;
    } else if (!before) {
        node->pPrevious = m_last;
        m_last->pNext = node;
        m_last = node;
    } else {
        CCView* at = m_first;
        while (at && at->pView != before)
            at = at->pNext;
        // With children A and B and an unknown before, the new view C ends up as A, C, B.
        if (!at)
            at = m_last; // not a child: just before the last child
        node->pNext = at;
        node->pPrevious = at->pPrevious;
        if (at->pPrevious)
            at->pPrevious->pNext = node;
        else
            m_first = node;
        at->pPrevious = node;
    }
    // In a container that isn't attached yet this step is skipped; attached() later passes the
    // call on to the children gathered so far.
    if (m_attached) {
        view->attached(this);
        view->setDirty(true);
    }
    return true;
}

void CViewContainer::releaseCreatorReference(CView* view, bool withForget)
{
    // The node's own reference is given back when the node is deleted. A view whose creator has
    // already let go holds only that one; releasing it here as well would delete the view under
    // the node.
    if (withForget && view && view->getNbReference() > 1)
        view->forget();
}

// Returns false and changes nothing when the view is not a child.
bool CViewContainer::removeView(CView* view, const bool& withForget)
{
    CCView* n = m_first;
    while (n && n->pView != view)
        n = n->pNext;
    if (!n)
        return false;
    // The view is told while its node still holds a reference, because deleting the node below may
    // destroy the view.
    if (m_attached)
        view->removed(this);
    // Without these two resets, a later mouse or drag event would be sent through a pointer to a
    // view that may be gone.
    if (m_mouseDownView == view)
        m_mouseDownView = nullptr;
    if (m_dragView == view)
        m_dragView = nullptr;
    releaseCreatorReference(view, withForget);
    if (n->pPrevious)
        n->pPrevious->pNext = n->pNext;
    else
        m_first = n->pNext;
    if (n->pNext)
        n->pNext->pPrevious = n->pPrevious;
    else
        m_last = n->pPrevious;
    delete n;
    return true;
}

// The list and the remembered children are emptied before the loop, so a child that calls back
// from removed() finds an empty container rather than half-deleted nodes.
bool CViewContainer::removeAll(const bool& withForget)
{
    CCView* n = m_first;
    m_first = m_last = nullptr;
    m_mouseDownView = nullptr;
    m_dragView = nullptr;
    while (n) {
        // The successor has to be read before the node is deleted.
        CCView* next = n->pNext;
        if (m_attached)
            n->pView->removed(this);
        releaseCreatorReference(n->pView, withForget);
        delete n;
        n = next;
    }
    return true;
}

bool CViewContainer::isChild(CView* view) const
{
    for (CCView* n = m_first; n; n = n->pNext)
        if (n->pView == view)
            return true;
    return false;
}

long CViewContainer::getNbViews() const
{
    long count = 0;
    for (CCView* n = m_first; n; n = n->pNext)
        ++count;
    return count;
}

// Index 0 is the bottom child. A negative index, or one past the end, gives null.
CView* CViewContainer::getView(long index) const
{
    if (index < 0)
        return nullptr;
    CCView* n = m_first;
    for (long i = 0; n && i < index; ++i)
        n = n->pNext;
    return n ? n->pView : nullptr;
}

// Takes a point in the parent's coordinates and returns the topmost visible child whose mouseable
// area holds it.
CView* CViewContainer::getViewAt(const CPoint& where, bool deep) const
{
    if (!m_parentFrame || !m_visible)
        return nullptr;
    const CPoint local = toLocal(where);
    for (CCView* n = m_last; n; n = n->pPrevious) {
        CView* v = n->pView;
        if (!v || !v->isVisible() || !inArea(v, local))
            continue;
        // The nested container's answer is final: if it has no child at the point the result is
        // null, not the nested container itself or a sibling beneath it.
        if (deep && v->isTypeOf("CViewContainer"))
            return static_cast<CViewContainer*>(v)->getViewAt(local, true);
        return v;
    }
    return nullptr;
}

CView* CViewContainer::childAt(const CPoint& where) const
{
    return getViewAt(where, false);
}

// Finds the innermost container at the point. When the topmost child there is not a container, or
// no child is hit, the answer is this container, so null comes back only where a frame is lacking.
CViewContainer* CViewContainer::getContainerAt(const CPoint& where, bool deep)
{
    if (!m_parentFrame)
        return nullptr;
    const CPoint local = toLocal(where);
    for (CCView* n = m_last; n; n = n->pPrevious) {
        CView* v = n->pView;
        if (!v || !v->isVisible() || !inArea(v, local))
            continue;
        if (deep && v->isTypeOf("CViewContainer"))
            return static_cast<CViewContainer*>(v)->getContainerAt(local, true);
        return this;
    }
    return this;
}

// The mouse position comes from the frame, so it is brought down through the parent containers by
// frameToLocal, not just by this container's own offset as toLocal would do.
CView* CViewContainer::getCurrentView() const
{
    if (!m_parentFrame)
        return nullptr;
    CPoint where;
    frameGetCurrentLocation(m_parentFrame, where);
    frameToLocal(where);
    for (CCView* n = m_last; n; n = n->pPrevious)
        if (n->pView && inArea(n->pView, where))
            return n->pView;
    return nullptr;
}

bool CViewContainer::hitTestSubViews(const CPoint& where, const long buttons)
{
    CPoint local = toLocal(where);
    for (CCView* n = m_last; n; n = n->pPrevious)
        if (n->pView && n->pView->getMouseEnabled() && n->pView->hitTest(local, buttons))
            return true;
    return false;
}

void CViewContainer::setBackgroundColor(CColor color)
{
    m_backgroundColor = color;
    setDirty(true);
}

bool CViewContainer::checkUpdateRect(CView* view, const CRect& rect)
{
    return view->checkUpdate(rect) && view->isVisible();
}

// The message is compared by address, not by text, so a sender has to pass the constant itself.
long CViewContainer::notify(CBaseObject*, const char* message)
{
    return message == kMsgCheckIfViewContainer ? 1 : 0;
}

// The offsets add up through nested containers: with a context offset of (100, 50) and a container
// at (10, 20), children draw at offset (110, 70). The save order, screen offset then offset, must
// match restoreDrawContext.
void CViewContainer::modifyDrawContext(double save[4], CDrawContext* context)
{
    const CPoint screen = context->getScreenOffset();
    const CPoint offset = context->getOffset();
    save[0] = screen.x;
    save[1] = screen.y;
    save[2] = offset.x;
    save[3] = offset.y;
    context->setScreenOffset(CPoint(screen.x + m_size.left, screen.y + m_size.top));
    context->setOffset(CPoint(offset.x + m_size.left, offset.y + m_size.top));
}

void CViewContainer::restoreDrawContext(CDrawContext* context, double save[4])
{
    context->setScreenOffset(CPoint(save[0], save[1]));
    context->setOffset(CPoint(save[2], save[3]));
}

void CViewContainer::draw(CDrawContext* context)
{
    drawRect(context, m_size);
}

// Draws the background and then the children that touch updateRect, which is in the parent's
// coordinates. Afterwards the clip and the offsets are as they were before.
void CViewContainer::drawRect(CDrawContext* context, const CRect& updateRect)
{
    double save[4];
    modifyDrawContext(save, context);

    // For an m_size of (10, 20, 110, 70) and an updateRect of (0, 0, 50, 50), the overlap is (10,
    // 20, 50, 50), which becomes (0, 0, 40, 30) in local coordinates.
    CRect client = updateRect;
    client.bound(m_size);
    client.offset(-m_size.left, -m_size.top);

    CRect oldClip = context->getClipRect();
    // The context already has the shifted offset here, so this brings the old clip into the same
    // local coordinates as client.
    oldClip.offset(-context->getOffset().x, -context->getOffset().y);
    CRect newClip = client;
    newClip.bound(oldClip);
    context->setClipRect(newClip);

    drawBackgroundRect(context, client);

    for (CCView* n = m_first; n; n = n->pNext) {
        CView* v = n->pView;
        if (!v || !checkUpdateRect(v, client))
            continue;
        // Each child is clipped to its own rectangle within newClip, so it can't paint over its
        // siblings or outside the container. Children with no overlap are skipped.
        CRect r = v->getViewSize();
        r.bound(newClip);
        if (r.width() != 0.0 && r.height() != 0.0) {
            context->setClipRect(r);
            v->drawRect(context, client);
        }
    }

    // The clip goes back before the offsets do, because oldClip was converted with the shifted
    // offset.
    context->setClipRect(oldClip);
    restoreDrawContext(context, save);
    setDirty(false);
}

// A bitmap takes the place of the colour fill, so the background colour does not show under a
// transparent bitmap. Without a bitmap, a transparent container paints nothing here.
void CViewContainer::drawBackgroundRect(CDrawContext* context, CRect& rect)
{
    if (m_background) {
        CRect oldClip = context->getClipRect();
        oldClip.offset(-context->getOffset().x, -context->getOffset().y);
        // The image is placed whole, so the clip is what limits the painting to the part being
        // updated.
        CRect clip = rect;
        clip.bound(oldClip);
        context->setClipRect(clip);
        // The whole image, placed at the background offset from the container's origin.
        CRect dest(m_backgroundOffset.x, m_backgroundOffset.y,
                   m_backgroundOffset.x + m_background->getWidth(),
                   m_backgroundOffset.y + m_background->getHeight());
        if (m_transparency)
            m_background->drawTransparent(context, dest, CPoint(0, 0));
        else
            m_background->draw(context, dest, CPoint(0, 0));
        context->setClipRect(oldClip);
    } else if (!m_transparency) {
        context->setFillColor(m_backgroundColor);
        context->setFrameColor(m_backgroundColor);
        context->drawRect(rect, kDrawFilledAndStroked);
    }
}

// Children are told after the base class has run, and nested containers pass the news further down
// through parentSizeChanged.
void CViewContainer::setViewSize(CRect& rect, bool invalid)
{
    CView::setViewSize(rect, invalid);
    parentSizeChanged();
}

void CViewContainer::parentSizeChanged()
{
    for (CCView* n = m_first; n; n = n->pNext)
        n->pView->parentSizeChanged();
}

void CViewContainer::looseFocus()
{
    for (CCView* n = m_first; n; n = n->pNext)
        n->pView->looseFocus();
}

void CViewContainer::takeFocus()
{
    for (CCView* n = m_first; n; n = n->pNext)
        n->pView->takeFocus();
}

// Changes the point in place and returns it. A point (1, 1) in a container at (5, 5), inside
// another at (10, 20), becomes (6, 6) and then (16, 26).
CPoint& CViewContainer::localToFrame(CPoint& point) const
{
    point.offset(m_size.left, m_size.top);
    if (parentIsContainer())
        return m_parentView->localToFrame(point);
    return point;
}

// The reverse of localToFrame. The inner offset is taken off first, which gives the same sum as
// working from the outside in.
CPoint& CViewContainer::frameToLocal(CPoint& point) const
{
    point.offset(-m_size.left, -m_size.top);
    if (parentIsContainer())
        return m_parentView->frameToLocal(point);
    return point;
}

// A second call while attached returns false and does not reach the children again.
bool CViewContainer::attached(CView* parent)
{
    if (m_attached)
        return false;
    // The frame must be set before the loop, since a nested container asks this one for it in its
    // own attached().
    if (parent)
        m_parentFrame = parent->getFrame();
    for (CCView* n = m_first; n; n = n->pNext)
        n->pView->attached(this);
    return CView::attached(parent);
}

bool CViewContainer::removed(CView* parent)
{
    for (CCView* n = m_first; n; n = n->pNext)
        n->pView->removed(this);
    return CView::removed(parent);
}

// Expects a rectangle in the parent's coordinates. The test against this stops the frame, which is
// itself a container, from sending the rectangle back to itself without end.
void CViewContainer::invalidateAtParent(const CRect& rect)
{
    if (m_parentView)
        m_parentView->invalidRect(rect);
    else if (m_parentFrame && frameAsContainer(m_parentFrame) != this)
        frameAsContainer(m_parentFrame)->invalidRect(rect);
}

void CViewContainer::invalid()
{
    if (m_visible)
        invalidateAtParent(m_size);
}

void CViewContainer::invalidRect(CRect rect)
{
    if (!m_visible)
        return;
    // In a container of (10, 20, 110, 70), the local rectangle (90, 40, 120, 60) becomes (100, 60,
    // 130, 80) and is cut to (100, 60, 110, 70). A rectangle wholly outside stops here.
    rect.offset(m_size.left, m_size.top);
    rect.bound(m_size);
    if (!rect.isEmpty())
        invalidateAtParent(rect);
}

// A dirty child counts only if part of it lies within the container: one starting at x = 120 in a
// container 100 wide does not.
bool CViewContainer::isDirty() const
{
    if (m_dirty)
        return true;
    const CRect own(0, 0, m_size.width(), m_size.height());
    for (CCView* n = m_first; n; n = n->pNext) {
        if (!n->pView->isDirty())
            continue;
        CRect r = n->pView->getViewSize();
        r.bound(own);
        if (r.width() > 0 && r.height() > 0)
            return true;
    }
    return false;
}

// Turns dirty flags into invalidations without clearing them; drawRect resets this container's
// flag. The result is true on every path, so it says nothing about whether something was dirty.
bool CViewContainer::invalidateDirtyViews()
{
    if (!m_visible)
        return true;
    // The whole area is invalidated, which covers the children too, so they need no visit.
    if (m_dirty) {
        invalidateAtParent(m_size);
        return true;
    }
    for (CCView* n = m_first; n; n = n->pNext) {
        CView* v = n->pView;
        if (!v->isDirty() || !v->isVisible())
            continue;
        // A nested container is searched in turn, so that one dirty control inside it does not
        // cause its whole area to be redrawn.
        if (v->isTypeOf("CViewContainer"))
            static_cast<CViewContainer*>(v)->invalidateDirtyViews();
        else
            v->invalid();
    }
    return true;
}

// Cuts a local rectangle by this container and then by its ancestors. Each level returns the
// result in its own local coordinates, so after the recursive call rect is in the parent's
// coordinates and the last offset makes it local again.
CRect CViewContainer::getVisibleSize(CRect rect) const
{
    rect.offset(m_size.left, m_size.top);
    rect.bound(m_size);
    const bool isFrame = m_parentFrame && frameAsContainer(m_parentFrame) == this;
    if (!isFrame) {
        if (parentIsContainer())
            rect = static_cast<CViewContainer*>(m_parentView)->getVisibleSize(rect);
        else if (m_parentFrame)
            rect = frameAsContainer(m_parentFrame)->getVisibleSize(rect);
    }
    rect.offset(-m_size.left, -m_size.top);
    return rect;
}

void CViewContainer::setVisible(bool state)
{
    // Children are given their own current flag, not state, so a child hidden on its own is still
    // hidden when the container is shown again.
    for (CCView* n = m_first; n; n = n->pNext)
        n->pView->setVisible(n->pView->isVisible());
    CView::setVisible(state);
}

// Several methods here static_cast a child after this test, so a class may answer to
// "CViewContainer" only if it derives from it.
bool CViewContainer::isTypeOf(const char* s) const
{
    return std::strcmp(s, "CViewContainer") == 0 || CView::isTypeOf(s);
}

CView* CViewContainer::newCopy() const
{
    return new CViewContainer(*this);
}

// Offers the press to the hit children from the top down until one handles it. That child is kept
// in m_mouseDownView and receives the following moves and the release.
long CViewContainer::onMouseDown(CPoint& where, const long& buttons)
{
    CPoint local = toLocal(where);
    for (CCView* n = m_last; n; n = n->pPrevious) {
        CView* v = n->pView;
        if (!v || !v->isVisible() || !v->getMouseEnabled() || !v->hitTest(local, buttons) ||
            !v->getEnabled())
            continue;
        // With a modifier key held, the control's listener may take the click first. In that case
        // m_mouseDownView is not set, so no release is passed on for it.
        if ((buttons & kModifierBits) && v->isTypeOf("CControl")) {
            CControlListener* listener = static_cast<CControl*>(v)->getListener();
            if (listener && listener->controlModifierClicked(static_cast<CControl*>(v), buttons))
                return kMouseEventHandled;
        }
        // A fresh copy for each child, because onMouseDown takes the point by reference and could
        // change it for the next one.
        CPoint p = local;
        const long result = v->onMouseDown(p, buttons);
        // A child without the newer handler gets the older mouse() call, with a context made for
        // it and released after. It is not remembered, and the loop goes on to the child below.
        if (result == kMouseEventNotImplemented) {
            if (m_parentFrame) {
                if (CDrawContext* context = frameCreateDrawContext(m_parentFrame)) {
                    CPoint q = local;
                    v->mouse(context, q, buttons);
                    context->forget();
                }
            }
        } else if (result == kMouseEventHandled) {
            m_mouseDownView = v;
            return kMouseEventHandled;
        }
    }
    return kMouseEventNotHandled;
}

long CViewContainer::onMouseUp(CPoint& where, const long& buttons)
{
    if (!m_mouseDownView)
        return kMouseEventNotHandled;
    CPoint local = toLocal(where);
    CView* v = m_mouseDownView;
    // Cleared before the call, so the press is already over if the child's handler calls back into
    // this container or removes the child.
    m_mouseDownView = nullptr;
    v->onMouseUp(local, buttons);
    return kMouseEventHandled;
}

// The child that took the press is asked first even when the pointer has left its area, which
// keeps a drag of a control going. If it does not handle the move, the hit children are tried from
// the top down.
long CViewContainer::onMouseMoved(CPoint& where, const long& buttons)
{
    long result = kMouseEventNotHandled;
    const CPoint local = toLocal(where);
    if (m_mouseDownView) {
        CPoint p = local;
        result = m_mouseDownView->onMouseMoved(p, buttons);
        if (result == kMouseEventHandled)
            return kMouseEventHandled;
    }
    for (CCView* n = m_last; n; n = n->pPrevious) {
        CView* v = n->pView;
        if (!v || !v->isVisible() || !v->getMouseEnabled() || !v->hitTest(local, buttons) ||
            !v->getEnabled())
            continue;
        CPoint p = local;
        if (v->onMouseMoved(p, buttons) == kMouseEventHandled)
            return kMouseEventHandled;
    }
    // Carries the pressed child's own answer if there was one, otherwise kMouseEventNotHandled.
    return result;
}

void CViewContainer::mouse(CDrawContext* context, CPoint& where, long buttons)
{
    // -1 is the default argument and means the buttons are to be read from the context.
    if (context && buttons == -1)
        buttons = context->getMouseButtons();
    CPoint local = toLocal(where);
    for (CCView* n = m_last; n; n = n->pPrevious) {
        CView* v = n->pView;
        if (v && v->getMouseEnabled() && v->hitTest(local, buttons)) {
            v->mouse(context, local, buttons);
            return;
        }
    }
}

bool CViewContainer::onWheel(const CPoint& where, const float& distance, const long& buttons)
{
    return onWheel(where, kMouseWheelAxisY, distance, buttons);
}

bool CViewContainer::onWheel(const CPoint& where, const CMouseWheelAxis& axis,
                             const float& distance, const long& buttons)
{
    // The search is not deep: a nested container receives the event and repeats the search in its
    // own coordinates.
    CView* v = getViewAt(where, false);
    if (!v)
        return false;
    return v->onWheel(toLocal(where), axis, distance, buttons);
}

// -1 means the key was not used. The first other value ends the walk and is returned to the
// caller.
long CViewContainer::onKeyDown(VstKeyCode& keyCode)
{
    for (CCView* n = m_last; n; n = n->pPrevious) {
        const long r = n->pView->onKeyDown(keyCode);
        if (r != -1)
            return r;
    }
    return -1;
}

long CViewContainer::onKeyUp(VstKeyCode& keyCode)
{
    for (CCView* n = m_last; n; n = n->pPrevious) {
        const long r = n->pView->onKeyUp(keyCode);
        if (r != -1)
            return r;
    }
    return -1;
}

// Moves the focus to the next child that wants it, or the previous one with reverse. Returns false
// at the end of the list rather than wrapping round. With A, B and C, where B refuses focus, going
// on from A reaches C.
bool CViewContainer::advanceNextFocusView(CView* oldFocus, bool reverse)
{
    CCView* n = reverse ? m_last : m_first;
    auto step = [reverse](CCView* node) { return reverse ? node->pPrevious : node->pNext; };
    if (oldFocus) {
        // oldFocus must be a direct child; if it is not found, n runs out and the result is false.
        while (n && n->pView != oldFocus)
            n = step(n);
        if (n)
            n = step(n);
    }
    for (; n; n = step(n)) {
        CView* v = n->pView;
        if (v->wantsFocus()) {
            if (m_parentFrame)
                frameSetFocusView(m_parentFrame, v);
            return true;
        }
        // A nested container is searched from its first or last child, as it has no old focus of
        // its own to start from.
        if (v->isTypeOf("CViewContainer") &&
            static_cast<CViewContainer*>(v)->advanceNextFocusView(nullptr, reverse))
            return true;
    }
    return false;
}

// A target left over from before gets its leave call first, so that its enter and leave calls stay
// paired.
void CViewContainer::onDragEnter(CDragContainer* drag, const CPoint& where)
{
    if (!m_parentFrame)
        return;
    if (m_dragView)
        m_dragView->onDragLeave(drag, toLocal(where));
    m_dragView = childAt(where);
    if (m_dragView)
        m_dragView->onDragEnter(drag, toLocal(where));
}

// Crossing from one child to another sends leave to the old one and enter to the new one;
// onDragMove is sent only while the target stays the same. Over empty space the target is null.
void CViewContainer::onDragMove(CDragContainer* drag, const CPoint& where)
{
    if (!m_parentFrame)
        return;
    CView* v = childAt(where);
    if (v != m_dragView) {
        if (m_dragView)
            m_dragView->onDragLeave(drag, toLocal(where));
        if (v)
            v->onDragEnter(drag, toLocal(where));
        m_dragView = v;
    } else if (m_dragView) {
        m_dragView->onDragMove(drag, toLocal(where));
    }
}

void CViewContainer::onDragLeave(CDragContainer* drag, const CPoint& where)
{
    if (!m_parentFrame)
        return;
    if (m_dragView)
        m_dragView->onDragLeave(drag, toLocal(where));
    m_dragView = nullptr;
}

bool CViewContainer::onDrop(CDragContainer* drag, const CPoint& where)
{
    if (!m_parentFrame)
        return false;
    CView* v = childAt(where);
    if (v != m_dragView) {
        if (m_dragView)
            m_dragView->onDragLeave(drag, toLocal(where));
        m_dragView = v;
    }
    bool result = false;
    if (m_dragView) {
        result = m_dragView->onDrop(drag, toLocal(where));
        // The target gets a leave call after the drop as well, whatever onDrop returned, and
        // m_dragView ends up null for the next drag.
        m_dragView->onDragLeave(drag, toLocal(where));
    }
    m_dragView = nullptr;
    return result;
}

} // namespace Tenro
