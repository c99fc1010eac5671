#pragma once
// A view holding an ordered list of child views in its own coordinates (origin at its top-left
// corner). It draws its background and then its children first to last, routes events to the
// topmost child under the point, collects dirty children into invalidations, and owns its
// children: each list node holds one reference, and a view handed to addView by its creator is
// released with removeView(view, true), removeAll(true) or the container's destruction.

#include "sulvex/gui/toolkit/CColor.h"
#include "sulvex/gui/toolkit/CView.h"

namespace Tenro {

class CCView;

class CViewContainer : public CView
{
public:
    CViewContainer(const CRect& size, CFrame* frame, CBitmap* background = nullptr);
    CViewContainer(const CViewContainer& other);
    ~CViewContainer() override;

    virtual bool addView(CView* view);
    virtual bool addView(CView* view, CRect& mouseableArea, bool mouseEnabled = true);
    virtual bool addView(CView* view, CView* before);
    virtual bool removeView(CView* view, const bool& withForget = true);
    virtual bool removeAll(const bool& withForget = true);
    virtual bool isChild(CView* view) const;
    virtual long getNbViews() const;
    virtual CView* getView(long index) const;
    virtual CView* getViewAt(const CPoint& where, bool deep = false) const;
    virtual CViewContainer* getContainerAt(const CPoint& where, bool deep = true);
    virtual void setBackgroundColor(CColor color);
    virtual CColor getBackgroundColor() const { return m_backgroundColor; }
    virtual void setBackgroundOffset(const CPoint& p) { m_backgroundOffset = p; }
    virtual const CPoint& getBackgroundOffset() const { return m_backgroundOffset; }
    virtual void drawBackgroundRect(CDrawContext* context, CRect& rect);
    virtual void useOffscreen(bool b) { m_useOffscreen = b; }
    virtual bool advanceNextFocusView(CView* oldFocus, bool reverse = false);
    virtual bool invalidateDirtyViews();
    virtual CRect getVisibleSize(CRect rect) const;
    using CView::getVisibleSize;
    virtual CView* getCurrentView() const;
    virtual bool checkUpdateRect(CView* view, const CRect& rect);
    virtual bool hitTestSubViews(const CPoint& where, const long buttons = -1);

    // Shift the context into this container's coordinates and back (four saved doubles).
    void modifyDrawContext(double save[4], CDrawContext* context);
    void restoreDrawContext(CDrawContext* context, double save[4]);

    bool getUseOffscreen() const { return m_useOffscreen; }

    // CView
    long notify(CBaseObject* sender, const char* message) override;
    void draw(CDrawContext* context) override;
    void drawRect(CDrawContext* context, const CRect& updateRect) override;
    bool isDirty() const override;
    void invalidRect(CRect rect) override;
    void invalid() override;
    void setVisible(bool state) override;
    long onMouseDown(CPoint& where, const long& buttons) override;
    long onMouseUp(CPoint& where, const long& buttons) override;
    long onMouseMoved(CPoint& where, const long& buttons) override;
    bool onWheel(const CPoint& where, const float& distance, const long& buttons) override;
    bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                 const long& buttons) override;
    bool onDrop(CDragContainer* drag, const CPoint& where) override;
    void onDragEnter(CDragContainer* drag, const CPoint& where) override;
    void onDragLeave(CDragContainer* drag, const CPoint& where) override;
    void onDragMove(CDragContainer* drag, const CPoint& where) override;
    long onKeyDown(VstKeyCode& keyCode) override;
    long onKeyUp(VstKeyCode& keyCode) override;
    void setViewSize(CRect& rect, bool invalid = true) override;
    void parentSizeChanged() override;
    CPoint& frameToLocal(CPoint& point) const override;
    CPoint& localToFrame(CPoint& point) const override;
    void looseFocus() override;
    void takeFocus() override;
    bool removed(CView* parent) override;
    bool attached(CView* parent) override;
    bool isTypeOf(const char* s) const override;
    CView* newCopy() const override;
    const char* getClassName() const override { return "CViewContainer"; }
    void mouse(CDrawContext* context, CPoint& where, long buttons = -1) override;

    // The child that took the last mouse down, set also by the frame's wheel routing.
    void setMouseDownView(CView* view) { m_mouseDownView = view; }
    CView* getMouseDownView() const { return m_mouseDownView; }

protected:
    CPoint toLocal(const CPoint& where) const
    {
        return CPoint(where.x - m_size.left, where.y - m_size.top);
    }
    static bool inArea(const CView* view, const CPoint& local);
    CView* childAt(const CPoint& where) const; // getViewAt(where, false), with a frame
    void invalidateAtParent(const CRect& rect);
    static void releaseCreatorReference(CView* view, bool withForget);

    CCView* m_first = nullptr;
    CCView* m_last = nullptr;
    CColor m_backgroundColor;
    CPoint m_backgroundOffset;
    bool m_useOffscreen = false;
    CView* m_dragView = nullptr;
    CView* m_mouseDownView = nullptr;
};

} // namespace Tenro
