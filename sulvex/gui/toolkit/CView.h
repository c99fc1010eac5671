#pragma once
// The base of every visible element of the toolkit: a rectangle in its parent's coordinates that
// draws itself into a drawing context, answers the events its container routes to it and asks
// for redraws by marking itself dirty or invalidating rectangles up the parent chain.

#include "sulvex/gui/toolkit/CBaseObject.h"
#include "sulvex/gui/toolkit/CRect.h"
#include "sulvex/gui/toolkit/VstKeyCode.h"

#include <atomic>
#include <cstdint>

namespace Tenro {

class CFrame;
class CBitmap;
class CDrawContext;
class CDragContainer;

class CView : public CBaseObject
{
public:
    explicit CView(const CRect& size);
    CView(const CView& other);
    ~CView() override;
    CView& operator=(const CView&) = delete;

    long notify(CBaseObject* sender, const char* message) override;

    virtual void draw(CDrawContext* context);
    virtual void drawRect(CDrawContext* context, const CRect& updateRect);
    // Whether rect touches the view's size (edges included).
    virtual bool checkUpdate(const CRect& rect);
    virtual bool isDirty() const;
    virtual void setDirty(const bool val = true);
    virtual void invalidRect(CRect rect);
    virtual void invalid();
    virtual void setVisible(bool state);
    virtual void setEnabled(bool state);

    virtual long onMouseDown(CPoint& where, const long& buttons);
    virtual long onMouseUp(CPoint& where, const long& buttons);
    virtual long onMouseMoved(CPoint& where, const long& buttons);
    virtual long onMouseEntered(CPoint& where, const long& buttons);
    virtual long onMouseExited(CPoint& where, const long& buttons);
    // Whether where lies in the mouseable area, all four edges included.
    virtual bool hitTest(const CPoint& where, const long buttons = -1);
    virtual bool onWheel(const CPoint& where, const float& distance, const long& buttons);
    virtual bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                         const long& buttons);

    virtual void setMouseEnabled(const bool bEnable = true) { m_mouseEnabled = bEnable; }
    virtual bool getMouseEnabled() const { return m_mouseEnabled; }
    virtual void setMouseableArea(const CRect& rect) { m_mouseableArea = rect; }
    virtual CRect& getMouseableArea(CRect& rect) const
    {
        rect = m_mouseableArea;
        return rect;
    }
    virtual const CRect& getMouseableArea() const { return m_mouseableArea; }

    virtual bool onDrop(CDragContainer* drag, const CPoint& where);
    virtual void onDragEnter(CDragContainer* drag, const CPoint& where);
    virtual void onDragLeave(CDragContainer* drag, const CPoint& where);
    virtual void onDragMove(CDragContainer* drag, const CPoint& where);
    // -1: not handled.
    virtual long onKeyDown(VstKeyCode& keyCode);
    virtual long onKeyUp(VstKeyCode& keyCode);

    virtual void setViewSize(CRect& rect, bool invalid = true);
    virtual CRect& getViewSize(CRect& rect) const
    {
        rect = m_size;
        return rect;
    }
    virtual const CRect& getViewSize() const { return m_size; }
    virtual CRect getVisibleSize() const;
    virtual void parentSizeChanged() {}
    virtual CPoint& frameToLocal(CPoint& point) const;
    virtual CPoint& localToFrame(CPoint& point) const;
    virtual void looseFocus() {}
    virtual void takeFocus() {}
    virtual bool wantsFocus() const { return m_wantsFocus; }
    virtual void setWantsFocus(bool state) { m_wantsFocus = state; }
    virtual void setBackground(CBitmap* background);
    virtual CBitmap* getBackground() const { return m_background; }
    virtual void setTransparency(bool val) { m_transparency = val; }
    virtual bool getTransparency() const { return m_transparency; }
    virtual bool removed(CView* parent);
    virtual bool attached(CView* parent);
    virtual void* getEditor() const;
    virtual bool isTypeOf(const char* s) const;
    virtual CView* newCopy() const;
    virtual const char* getClassName() const { return "CView"; }
    // Old-style mouse tracking entry; the default does nothing.
    virtual void mouse(CDrawContext* context, CPoint& where, long buttons = -1);
    virtual void getMouseLocation(CDrawContext* context, CPoint& point);
    virtual void setParentView(CView* parent) { m_parentView = parent; }
    virtual void setFrame(CFrame* frame) { m_parentFrame = frame; }
    virtual CPoint& getFrameTopLeftPos(CPoint& topLeft) const;

    // Stores a copy of size bytes under id, growing an existing block when needed.
    bool setAttribute(unsigned int id, long size, const void* data);
    // Copies at most bufferSize bytes of the block stored under id; false when there is none.
    bool getAttribute(unsigned int id, long bufferSize, void* buffer, long& outSize) const;

    bool isVisible() const { return m_visible; }
    bool getEnabled() const { return m_enabled; }
    bool isAttached() const { return m_attached; }
    CFrame* getFrame() const { return m_parentFrame; }
    CView* getParentView() const { return m_parentView; }

protected:
    // Whether the parent view is a container (answers the container message).
    bool parentIsContainer() const;

    CRect m_size;
    CRect m_mouseableArea;
    CFrame* m_parentFrame = nullptr;
    CView* m_parentView = nullptr;
    // Dirty, visible and enabled may be set by a control's property listener on the audio thread.
    std::atomic<bool> m_dirty{false};
    bool m_mouseEnabled = true;
    bool m_transparency = false;
    bool m_wantsFocus = false;
    bool m_attached = false;
    std::atomic<bool> m_visible{true};
    std::atomic<bool> m_enabled{true};
    CBitmap* m_background = nullptr;

private:
    struct Attribute
    {
        Attribute* next;
        void* data;
        long size;
        unsigned int id;
    };
    Attribute* m_attributes = nullptr;
};

} // namespace Tenro
