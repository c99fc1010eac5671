/*
 * Implements the tree of views: a base view with its bitmap, dirty flag and link to its parent,
 * and a container that draws its children and passes mouse events to them. Containers shift
 * coordinates by their own left and top: points on the way down to the children, rectangles to
 * redraw on the way up. Children are drawn first to last and offered clicks last to first, so the
 * one on top wins. A view joins the tree through attached, which sets the parent that invalidRect,
 * liveFrame and notifyParent rely on, and leaves it through removed.
 */
#include "CFrame.h"

#include <algorithm>

BEGIN_NAMESPACE_VSTGUI

// ---- CView --------------------------------------------------------------------------------------

CView::CView(const CRect& size) : size(size), mouseableArea(size) {}

// The parent, the frame and the attached flag are not copied: the copy starts outside the tree
// until it is added to a container.
CView::CView(const CView& v)
    : CBaseObject(v),
      size(v.size),
      mouseableArea(v.mouseableArea),
      bDirty(v.bDirty),
      bMouseEnabled(v.bMouseEnabled),
      bTransparencyEnabled(v.bTransparencyEnabled),
      bVisible(v.bVisible),
      pBackground(v.pBackground),
      backOffset(v.backOffset) {
    // The copy holds its own reference, which its destructor gives back.
    if (pBackground) pBackground->remember();
}

CView::~CView() {
    if (pBackground) pBackground->forget();
}

void CView::drawBackground(CDrawContext* context, const CRect& rect) {
    if (!pBackground) return;
    CRect r = rect;
    if (bTransparencyEnabled)
        pBackground->drawTransparent(context, r, backOffset);
    else
        pBackground->draw(context, r, backOffset);
}

void CView::draw(CDrawContext* context) {
    drawBackground(context, size);
    setDirty(false);
}

void CView::update(CDrawContext* context) {
    // Goes through drawRect and not draw, the call that a container also uses for its children.
    if (isDirty()) drawRect(context, size);
}

void CView::invalid() { invalidRect(size); }

void CView::invalidRect(const CRect rect) {
    if (!bIsAttached) return;
    if (pParentView) pParentView->invalidRect(rect);
}

CFrame* CView::liveFrame() const {
    const CView* top = this;
    while (top->pParentView) top = top->pParentView;
    // The type is checked before the cast, since the chain may end at a container that has no
    // parent.
    return top->isTypeOf("CFrame") ? static_cast<CFrame*>(const_cast<CView*>(top)) : nullptr;
}

void CView::setVisible(bool state) {
    if (bVisible == state) return;
    if (state) {
        bVisible = true;
        invalid();
    } else {
        invalid();
        bVisible = false;
    }
}

void CView::setViewSize(CRect& rect, bool inval) {
    if (inval) invalid();
    size = rect;
    mouseableArea = rect;
    if (inval) invalid();
}

CPoint& CView::localToFrame(CPoint& point) const {
    // Adds the origin of each ancestor but not the view's own, so local means the container's
    // coordinates. In a container at (10, 20) within a frame at (0, 0), the point (5, 5) becomes
    // (15, 25).
    for (const CView* p = pParentView; p; p = p->pParentView) {
        CRect r;
        p->getViewSize(r);
        point.offset(r.left, r.top);
    }
    return point;
}

CPoint& CView::frameToLocal(CPoint& point) const {
    CPoint o;
    // Sent through localToFrame, the zero point comes back as the sum of all the origins, which is
    // then subtracted.
    localToFrame(o);
    point.offset(-o.h, -o.v);
    return point;
}

void CView::setBackground(CBitmap* background) {
    // Remembered before the old one is forgotten, so that setting the same bitmap again cannot
    // delete it in between.
    if (background) background->remember();
    if (pBackground) pBackground->forget();
    pBackground = background;
    setDirty(true);
}

bool CView::attached(CView* parent) {
    bIsAttached = true;
    pParentView = parent;
    return true;
}

bool CView::removed(CView* parent) {
    // Must run before pParentView is cleared, because liveFrame climbs through it. Afterwards the
    // frame no longer points to this view as its focus or modal view.
    if (CFrame* frame = liveFrame()) {
        if (frame->getFocusView() == this) frame->setFocusView(nullptr);
        if (frame->getModalView() == this) frame->setModalView(nullptr);
    }
    bIsAttached = false;
    pParentView = nullptr;
    return true;
}

#if VSTGUI_FACE >= 360
bool CView::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance, const long& buttons) {
    return axis == kMouseWheelAxisY ? onWheel(where, distance, buttons) : false;
}
#endif

void CView::notifyParent(const char* message) {
    if (pParentView && bIsAttached) pParentView->notify(this, message);
}

// ---- CViewContainer ---------------------------------------------------------------------------

CViewContainer::CViewContainer(const CRect& size, CFrame* pParent, CBitmap* background) : CView(size) {
    pParentFrame = pParent;
    if (background) setBackground(background);
    setDirty(false);
}

CViewContainer::CViewContainer(const CViewContainer& v) : CView(v), backgroundColor(v.backgroundColor) {
    // Copies the children too, each through its own newCopy, so that their real types are kept.
    // addView takes over the reference of each copy.
    for (CView* child : v.children)
        if (CView* copy = child->newCopy()) addView(copy);
}

CViewContainer::~CViewContainer() { removeAll(true); }

bool CViewContainer::addView(CView* view) {
    if (!view || isChild(view)) return false;
    children.push_back(view);
    view->setParentFrame(pParentFrame);
    // Has to come before invalid, as invalidRect does nothing for a view that is not attached. The
    // frame is set before that, because a container hands it on to its children in attached.
    view->attached(this);
    view->invalid();
    return true;
}

bool CViewContainer::addView(CView* view, CRect& area, bool mouseEnabled) {
    if (!addView(view)) return false;
    view->setMouseableArea(area);
    view->setMouseEnabled(mouseEnabled);
    return true;
}

bool CViewContainer::removeView(CView* view, const bool& withForget) {
    auto it = std::find(children.begin(), children.end(), view);
    if (it == children.end()) return false;
    // Asked for while the view is still attached; after removed the request would go nowhere.
    view->invalid();
    children.erase(it);
    // Otherwise the next move or release would be sent to a view that may be deleted.
    if (mouseDownView == view) mouseDownView = nullptr;
    view->removed(this);
    if (withForget) view->forget();
    return true;
}

bool CViewContainer::removeAll(const bool& withForget) {
    mouseDownView = nullptr;
    // Each view leaves the list before its removed is called, and the list is read afresh each
    // time round, so a callback that changes it does no harm.
    while (!children.empty()) {
        CView* view = children.back();
        children.pop_back();
        view->removed(this);
        if (withForget) view->forget();
    }
    return true;
}

bool CViewContainer::isChild(CView* view) const {
    return std::find(children.begin(), children.end(), view) != children.end();
}

CView* CViewContainer::getView(long index) const {
    return index >= 0 && index < getNbViews() ? children[static_cast<size_t>(index)] : nullptr;
}

CView* CViewContainer::getViewAt(const CPoint& where) const {
    CPoint local = toLocal(where);
    // Searches from the top down among direct children only. It tests the view rectangle, not the
    // mouse area, and ignores whether the mouse is enabled.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        CRect r;
        (*it)->getViewSize(r);
        if ((*it)->isVisible() && r.pointInside(local)) return *it;
    }
    return nullptr;
}

bool CViewContainer::attached(CView* parent) {
    CView::attached(parent);
    // Children may have been added before this container had a frame, so the frame is handed down
    // again here.
    for (CView* child : children) {
        child->setParentFrame(pParentFrame);
        child->attached(this);
    }
    return true;
}

bool CViewContainer::removed(CView* parent) {
    for (CView* child : children) child->removed(this);
    mouseDownView = nullptr;
    return CView::removed(parent);
}

void CViewContainer::drawBackgroundRect(CDrawContext* context, CRect& updateRect) {
    // Children's coordinates: the context is already moved to the container's origin.
    CRect local(0, 0, size.width(), size.height());
    if (pBackground) {
        CRect r = local;
        if (bTransparencyEnabled)
            pBackground->drawTransparent(context, r, backOffset);
        else
            pBackground->draw(context, r, backOffset);
    } else if (!bTransparencyEnabled) {
        // The caller's fill colour is put back after the fill.
        CColor keep = context->getFillColor();
        context->setFillColor(backgroundColor);
        context->fillRect(updateRect);
        context->setFillColor(keep);
    }
}

void CViewContainer::draw(CDrawContext* context) { drawRect(context, size); }

void CViewContainer::drawRect(CDrawContext* context, const CRect& updateRect) {
    if (!context) return;
    CPoint keepOffset = context->offset;
    CRect keepClip;
    context->getClipRect(keepClip);

    // The update rectangle in the children's coordinates, cut to the container.
    CRect local = updateRect;
    // With size (10, 20, 110, 120) and an update of (0, 0, 50, 50), the cut gives (10, 20, 50, 50)
    // and the shift (0, 0, 40, 30).
    local.bound(size);
    local.offset(-size.left, -size.top);
    // Returns before the context is changed, so there is nothing to restore.
    if (local.isEmpty()) return;
    // Added to the present offset, so nested containers add up.
    context->offset.offset(size.left, size.top);
    CRect clip = keepClip;
    clip.offset(-size.left, -size.top);
    clip.bound(local);
    context->setClipRect(clip);

    drawBackgroundRect(context, local);
    std::vector<CView*> list = children;  // a draw may not change the list, but be safe
    for (CView* child : list) {
        if (!isChild(child) || !child->isVisible()) continue;
        CRect r;
        child->getViewSize(r);
        if (!r.rectOverlap(local)) continue;
        CRect childClip = clip;
        childClip.bound(r);
        context->setClipRect(childClip);
        child->drawRect(context, childClip);
    }
    // The offset goes back before the clip, because keepClip was read under the old offset.
    context->offset = keepOffset;
    context->setClipRect(keepClip);
    CView::setDirty(false);
}

CMouseEventResult CViewContainer::onMouseDown(CPoint& where, const long& buttons) {
    CPoint local = toLocal(where);
    std::vector<CView*> list = children;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        CView* child = *it;
        // isChild comes first: an earlier handler may have removed and deleted this view, and
        // isChild only compares the pointer.
        if (!isChild(child) || !child->isVisible() || !child->getMouseEnabled() || !child->hitTest(local, buttons))
            continue;
        // Each child gets a fresh copy, so one that changes the point does not affect the next.
        CPoint p = local;
        // Keeps the child alive through its own handler, which may remove it from the container.
        child->remember();
        CMouseEventResult result = child->onMouseDown(p, buttons);
        bool stillChild = isChild(child);
        child->forget();
        if (result == kMouseEventNotHandled || result == kMouseEventNotImplemented) continue;
        // Only kMouseEventHandled makes the child receive later moves and the release. A child
        // that wants neither, such as a text edit, returns another value, and one removed
        // meanwhile is not kept.
        if (result == kMouseEventHandled && stillChild) mouseDownView = child;
        return result;
    }
    return kMouseEventNotHandled;
}

CMouseEventResult CViewContainer::onMouseUp(CPoint& where, const long& buttons) {
    CView* view = mouseDownView;
    // Cleared before the call, so the capture ends whatever the handler returns.
    mouseDownView = nullptr;
    if (!view) return kMouseEventNotHandled;
    CPoint p = toLocal(where);
    view->remember();
    CMouseEventResult result = view->onMouseUp(p, buttons);
    view->forget();
    return result;
}

CMouseEventResult CViewContainer::onMouseMoved(CPoint& where, const long& buttons) {
    CView* view = mouseDownView;
    if (!view) return kMouseEventNotHandled;
    CPoint p = toLocal(where);
    view->remember();
    CMouseEventResult result = view->onMouseMoved(p, buttons);
    view->forget();
    // A child that does not use the move gets no more of them, nor the release.
    if (result == kMouseEventNotHandled || result == kMouseEventNotImplemented) mouseDownView = nullptr;
    return result;
}

bool CViewContainer::onWheel(const CPoint& where, const float& distance, const long& buttons) {
    CPoint local = toLocal(where);
    std::vector<CView*> list = children;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        CView* child = *it;
        if (!isChild(child) || !child->isVisible() || !child->getMouseEnabled() || !child->hitTest(local, buttons))
            continue;
        if (child->onWheel(local, distance, buttons)) return true;
    }
    return false;
}

#if VSTGUI_FACE >= 360
bool CViewContainer::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                             const long& buttons) {
    CPoint local = toLocal(where);
    std::vector<CView*> list = children;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        CView* child = *it;
        if (!isChild(child) || !child->isVisible() || !child->getMouseEnabled() || !child->hitTest(local, buttons))
            continue;
        if (child->onWheel(local, axis, distance, buttons)) return true;
    }
    return false;
}
#endif

void CViewContainer::invalidRect(const CRect rect) {
    CRect r = rect;
    r.offset(size.left, size.top);
    r.bound(size);
    CView::invalidRect(r);
}

void CViewContainer::collectDirtyRects(std::vector<CRect>& out, const CPoint& origin) const {
    for (CView* child : children) {
        if (!child->isVisible()) continue;
        CRect r;
        child->getViewSize(r);
        r.offset(origin.h, origin.v);
        if (child->isTypeOf("CViewContainer")) {
            auto* c = static_cast<CViewContainer*>(child);
            // Asks for the container's own flag, past any override. When it is set, the whole
            // rectangle covers the children and the search stops here; otherwise r, already
            // shifted, gives the origin for the next level. A container at (10, 20) with a dirty
            // child at (5, 5, 15, 15) yields (15, 25, 25, 35).
            if (c->CView::isDirty())
                out.push_back(r);
            else
                c->collectDirtyRects(out, CPoint(r.left, r.top));
        } else if (child->isDirty()) {
            out.push_back(r);
        }
    }
}

END_NAMESPACE_VSTGUI
