/*
 * Supplies the default behaviour of a view: background drawing, redraw requests, hit testing,
 * coordinate mapping and a list of data blocks stored by id. Requests and coordinate questions are
 * passed up the parent chain, ending at the frame or at a view without a container parent.
 * attached and removed set and clear the links this depends on. Event methods answer "not handled"
 * unless a subclass overrides them.
 */
#include "sulvex/gui/toolkit/CView.h"

#include "sulvex/gui/toolkit/CBitmap.h"
#include "sulvex/gui/toolkit/CDrawContext.h"
#include "sulvex/gui/toolkit/CViewContainer.h"
#include "sulvex/gui/toolkit/TenroFrameServices.h"

#include <cstdlib>
#include <cstring>

namespace Tenro {

// The mouseable area starts as the whole view and is a separate rectangle from then on.
CView::CView(const CRect& size) : m_size(size), m_mouseableArea(size) {}

// The copy shares the bitmap under a reference of its own and duplicates each attribute block.
// Parent, frame and attached state are not taken over, so the copy has to be attached by itself.
CView::CView(const CView& other)
    : CBaseObject(),
      m_size(other.m_size),
      m_mouseableArea(other.m_mouseableArea),
      m_mouseEnabled(other.m_mouseEnabled),
      m_transparency(other.m_transparency),
      m_wantsFocus(other.m_wantsFocus),
      m_background(other.m_background)
{
    if (m_background)
        m_background->remember();
    for (const Attribute* a = other.m_attributes; a; a = a->next)
        setAttribute(a->id, a->size, a->data);
}

CView::~CView()
{
    if (m_background)
        m_background->forget();
    while (m_attributes) {
        // The next pointer is read before its entry is deleted.
        Attribute* next = m_attributes->next;
        std::free(m_attributes->data);
        delete m_attributes;
        m_attributes = next;
    }
}

long CView::notify(CBaseObject*, const char*)
{
    return 0;
}

void CView::draw(CDrawContext* context)
{
    if (m_background) {
        CRect r = m_size;
        if (m_transparency)
            m_background->drawTransparent(context, r, CPoint(0, 0));
        else
            m_background->draw(context, r, CPoint(0, 0));
    }
    setDirty(false);
}

void CView::drawRect(CDrawContext* context, const CRect&)
{
    draw(context);
}

bool CView::checkUpdate(const CRect& r)
{
    return r.right >= m_size.left && r.left <= m_size.right && r.bottom >= m_size.top &&
           r.top <= m_size.bottom;
}

bool CView::isDirty() const
{
    return m_dirty;
}

void CView::setDirty(const bool val)
{
    m_dirty = val;
}

// Nothing is sent up for a detached or hidden view. The parent view is preferred, and the frame is
// asked directly only when there is none.
void CView::invalidRect(CRect rect)
{
    if (!m_attached || !m_visible)
        return;
    if (m_parentView)
        m_parentView->invalidRect(rect);
    else if (m_parentFrame)
        frameAsContainer(m_parentFrame)->invalidRect(rect);
}

void CView::invalid()
{
    // The mark is dropped because the rectangle is sent up right away instead of waiting for a
    // dirty check.
    setDirty(false);
    invalidRect(m_size);
}

void CView::setVisible(bool state)
{
    if (m_visible == state)
        return;
    m_visible = state;
    setDirty(true);
}

void CView::setEnabled(bool state)
{
    m_enabled = state;
    setDirty(true);
}

long CView::onMouseDown(CPoint&, const long&) { return kMouseEventNotImplemented; }
long CView::onMouseUp(CPoint&, const long&) { return kMouseEventNotImplemented; }
long CView::onMouseMoved(CPoint&, const long&) { return kMouseEventNotImplemented; }
long CView::onMouseEntered(CPoint&, const long&) { return kMouseEventNotImplemented; }
long CView::onMouseExited(CPoint&, const long&) { return kMouseEventNotImplemented; }

bool CView::hitTest(const CPoint& where, const long)
{
    const CRect& a = m_mouseableArea;
    return where.x >= a.left && where.x <= a.right && where.y >= a.top && where.y <= a.bottom;
}

bool CView::onWheel(const CPoint&, const float&, const long&)
{
    return false;
}

bool CView::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                    const long& buttons)
{
    // Horizontal movement without Shift is turned round before it reaches the plain handler, so a
    // distance of 1.0 arrives as -1.0. Anything else keeps its sign.
    if (axis == kMouseWheelAxisX && !(buttons & kShift)) {
        const float negated = -distance;
        return onWheel(where, negated, buttons);
    }
    return onWheel(where, distance, buttons);
}

bool CView::onDrop(CDragContainer*, const CPoint&) { return false; }
void CView::onDragEnter(CDragContainer*, const CPoint&) {}
void CView::onDragLeave(CDragContainer*, const CPoint&) {}
void CView::onDragMove(CDragContainer*, const CPoint&) {}
long CView::onKeyDown(VstKeyCode&) { return -1; }
long CView::onKeyUp(VstKeyCode&) { return -1; }

// m_mouseableArea is not moved along, so hitTest goes on using the old area until setMouseableArea
// is called.
void CView::setViewSize(CRect& rect, bool invalid)
{
    m_size = rect;
    if (invalid)
        setDirty(true);
}

bool CView::parentIsContainer() const
{
    return m_parentView && m_parentView->isTypeOf("CViewContainer");
}

// The parent container, or else the frame, works out how much of m_size can be seen. A view with
// neither gets an empty rectangle.
CRect CView::getVisibleSize() const
{
    if (parentIsContainer())
        return static_cast<CViewContainer*>(m_parentView)->getVisibleSize(m_size);
    if (m_parentFrame)
        return frameAsContainer(m_parentFrame)->getVisibleSize(m_size);
    return CRect(0, 0, 0, 0);
}

// The base view adds no offset of its own, because its coordinates are those of its parent. The
// point is changed in place by the containers above, or left as it is without one.
CPoint& CView::frameToLocal(CPoint& point) const
{
    if (parentIsContainer())
        return m_parentView->frameToLocal(point);
    return point;
}

CPoint& CView::localToFrame(CPoint& point) const
{
    if (parentIsContainer())
        return m_parentView->localToFrame(point);
    return point;
}

void CView::setBackground(CBitmap* background)
{
    if (m_background)
        m_background->forget();
    m_background = background;
    if (m_background)
        m_background->remember();
    setDirty(true);
}

bool CView::removed(CView*)
{
    if (!m_attached)
        return false;
    // The frame is told while m_parentFrame and m_parentView are still set; after the lines below
    // it could no longer be reached from here.
    if (m_parentFrame)
        frameOnViewRemoved(m_parentFrame, this);
    m_parentView = nullptr;
    m_parentFrame = nullptr;
    m_attached = false;
    return true;
}

// Fails on a view that is already attached, so it must be removed before it can change parents.
// The frame is the parent's at this moment and stays null if the parent has none yet.
bool CView::attached(CView* parent)
{
    if (m_attached)
        return false;
    m_parentView = parent;
    m_attached = true;
    m_parentFrame = parent ? parent->getFrame() : nullptr;
    return true;
}

void* CView::getEditor() const
{
    return m_parentFrame ? frameGetEditor(m_parentFrame) : nullptr;
}

bool CView::isTypeOf(const char* s) const
{
    return std::strcmp(s, "CView") == 0;
}

CView* CView::newCopy() const
{
    return new CView(*this);
}

void CView::mouse(CDrawContext*, CPoint&, long) {}

void CView::getMouseLocation(CDrawContext* context, CPoint& point)
{
    if (!context)
        return;
    if (m_parentView && m_parentView->notify(this, kMsgCheckIfViewContainer) == 1) {
        // The cast relies on the parent's answer to the container message.
        auto* parent = static_cast<CViewContainer*>(m_parentView);
        double save[4];
        // The parent's changes to the context are undone from save after the query. Each level of
        // the recursion has its own save array, so the calls nest.
        parent->modifyDrawContext(save, context);
        parent->getMouseLocation(context, point);
        parent->restoreDrawContext(context, save);
        return;
    }
    context->getMouseLocation(point);
}

// Adds to the point it is given, so the caller must initialise topLeft, to zero for the plain
// position. Each call adds one corner and passes the sum to the parent container.
CPoint& CView::getFrameTopLeftPos(CPoint& topLeft) const
{
    topLeft.x += m_size.left;
    topLeft.y += m_size.top;
    if (m_parentView && m_parentView->notify(nullptr, kMsgCheckIfViewContainer) == 1)
        return m_parentView->getFrameTopLeftPos(topLeft);
    return topLeft;
}

bool CView::setAttribute(unsigned int id, long size, const void* data)
{
    // Ends up at the tail of the list when the id is not found, which is where a new entry is
    // linked.
    Attribute* last = nullptr;
    for (Attribute* a = m_attributes; a; a = a->next) {
        last = a;
        if (a->id != id)
            continue;
        if (size <= a->size) {
            if (size > 0 && data)
                std::memcpy(a->data, data, static_cast<size_t>(size));
            return true;
        }
        // The new block is obtained before the old one is freed, so if memory runs out the stored
        // data stays intact and the call returns false.
        void* block = std::malloc(static_cast<size_t>(size));
        if (!block)
            return false;
        std::free(a->data);
        a->data = block;
        a->size = size;
        if (data)
            std::memcpy(a->data, data, static_cast<size_t>(size));
        return true;
    }
    void* block = nullptr;
    if (size > 0) {
        block = std::malloc(static_cast<size_t>(size));
        if (!block)
            return false;
        if (data)
            std::memcpy(block, data, static_cast<size_t>(size));
    }
    // A size of zero or less still creates an entry, with no block and size 0, so getAttribute
    // finds the id.
    auto* entry = new Attribute{nullptr, block, size > 0 ? size : 0, id};
    if (last)
        last->next = entry;
    else
        m_attributes = entry;
    return true;
}

bool CView::getAttribute(unsigned int id, long bufferSize, void* buffer, long& outSize) const
{
    for (const Attribute* a = m_attributes; a; a = a->next) {
        if (a->id != id)
            continue;
        // Reports the stored size, not the number of bytes copied. With 16 bytes stored and a
        // buffer of 4, 4 bytes are copied and outSize is 16, so a caller can ask for the size
        // first with a null buffer.
        outSize = a->size;
        const long n = bufferSize < a->size ? bufferSize : a->size;
        if (n > 0 && buffer)
            std::memcpy(buffer, a->data, static_cast<size_t>(n));
        return true;
    }
    outSize = 0;
    return false;
}

} // namespace Tenro
