// Views and view containers. A view's size is in its container's coordinates; the frame is the
// outermost container. A container owns the views added to it (it forgets them when removed with
// withForget, or when it is destroyed); draw order is list order, so the view added last draws on
// top and is hit first.
#pragma once

#include "CBitmap.h"

#include "aeffectx.h"  // VstKeyCode

#include <vector>

BEGIN_NAMESPACE_VSTGUI

#define CLASS_METHODS(name, parent)                                                           \
    bool isTypeOf(const char* s) const override { return !std::strcmp(s, #name) || parent::isTypeOf(s); } \
    CView* newCopy() const override { return new name(*this); }

class CView : public CBaseObject {
public:
    explicit CView(const CRect& size);
    CView(const CView& v);
    ~CView() override;

    // ---- Drawing ----
    // Draws the background bitmap (when set) and marks the view clean.
    virtual void draw(CDrawContext* context);
    virtual void drawRect(CDrawContext* context, const CRect& updateRect) { draw(context); }
    // Draws when dirty.
    virtual void update(CDrawContext* context);
    virtual void setDirty(const bool val = true) { relaxedStore(bDirty, val); }
    virtual bool isDirty() const { return relaxedLoad(bDirty); }
    // Asks the frame to redraw the view's rectangle.
    virtual void invalid();
    virtual void invalidRect(const CRect rect);

    // ---- Mouse and keys (where: the container's coordinates) ----
    virtual CMouseEventResult onMouseDown(CPoint& where, const long& buttons) { return kMouseEventNotImplemented; }
    virtual CMouseEventResult onMouseUp(CPoint& where, const long& buttons) { return kMouseEventNotImplemented; }
    virtual CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) { return kMouseEventNotImplemented; }
    virtual bool onWheel(const CPoint& where, const float& distance, const long& buttons) { return false; }
#if VSTGUI_FACE >= 360
    // The vertical axis goes to the axis-less handler.
    virtual bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance, const long& buttons);
#endif
    // -1 when the key was not used.
    virtual long onKeyDown(VstKeyCode& keyCode) { return -1; }
    virtual long onKeyUp(VstKeyCode& keyCode) { return -1; }
    virtual bool hitTest(const CPoint& where, const long buttons = -1) { return mouseableArea.pointInside(where); }

    virtual void setMouseEnabled(const bool bEnable = true) { bMouseEnabled = bEnable; }
    bool getMouseEnabled() const { return bMouseEnabled; }
    virtual void setMouseableArea(const CRect& rect) { mouseableArea = rect; }
    CRect& getMouseableArea(CRect& rect) const {
        rect = mouseableArea;
        return rect;
    }

    // ---- Geometry and state ----
    virtual void setTransparency(bool val) { bTransparencyEnabled = val; }
    bool getTransparency() const { return bTransparencyEnabled; }
    virtual void setVisible(bool state);
    bool isVisible() const { return bVisible; }
    CRect& getViewSize(CRect& rect) const {
        rect = size;
        return rect;
    }
    // Sets the rectangle and the mouse area.
    virtual void setViewSize(CRect& rect, bool invalid = true);
    CCoord getWidth() const { return size.width(); }
    CCoord getHeight() const { return size.height(); }
    virtual CPoint& localToFrame(CPoint& point) const;
    virtual CPoint& frameToLocal(CPoint& point) const;

    virtual void setBackground(CBitmap* background);
    CBitmap* getBackground() const { return pBackground; }
    virtual void setBackOffset(CPoint& offset) { backOffset = offset; }
    const CPoint& getBackOffset() const { return backOffset; }

    // ---- Tree ----
    CFrame* getFrame() const { return pParentFrame; }
    CView* getParentView() const { return pParentView; }
    void setParentFrame(CFrame* frame) { pParentFrame = frame; }
    void setParentView(CView* view) { pParentView = view; }
    // Called when the view is added to or removed from a container.
    virtual bool attached(CView* parent);
    virtual bool removed(CView* parent);
    bool isAttached() const { return bIsAttached; }
    // The frame at the top of the view's container chain, or null when the chain does not end at
    // a frame (a view whose container is not shown).
    CFrame* liveFrame() const;

    virtual void takeFocus() {}
    virtual void looseFocus() {}
    virtual void onIdle() {}
#if VSTGUI_FACE < 360
    // A view's messages from its children; the base's notify stays callable beside it.
    using CBaseObject::notify;
    virtual void notify(CView* sender, const char* message) {}
#endif

    virtual bool isTypeOf(const char* s) const { return !std::strcmp(s, "CView"); }
    virtual CView* newCopy() const { return new CView(*this); }

protected:
    // Draws the background bitmap over the rectangle (from backOffset; transparent when enabled).
    void drawBackground(CDrawContext* context, const CRect& rect);
    // Tells the parent (container or frame) a message: "LooseFocus" and the like.
    void notifyParent(const char* message);

    CRect size;
    CRect mouseableArea;
    CFrame* pParentFrame = nullptr;
    CView* pParentView = nullptr;
    bool bDirty = false;
    bool bMouseEnabled = true;
    bool bTransparencyEnabled = false;
    bool bVisible = true;
    bool bIsAttached = false;
    CBitmap* pBackground = nullptr;
    CPoint backOffset;
};

class CViewContainer : public CView {
public:
    CViewContainer(const CRect& size, CFrame* pParent, CBitmap* pBackground = nullptr);
    CViewContainer(const CViewContainer& v);
    ~CViewContainer() override;

    // Adds the view at the end (on top); the container owns it from now on.
    virtual bool addView(CView* pView);
    virtual bool addView(CView* pView, CRect& mouseableArea, bool mouseEnabled = true);
    // Takes the view out; with withForget the container releases it, else the caller owns it.
    virtual bool removeView(CView* pView, const bool& withForget = true);
    virtual bool removeAll(const bool& withForget = true);
    bool isChild(CView* pView) const;
    long getNbViews() const { return static_cast<long>(children.size()); }
    CView* getView(long index) const;
    // The top-most visible view under the point (container coordinates), or null.
    CView* getViewAt(const CPoint& where) const;

    virtual void setBackgroundColor(const CColor color) { backgroundColor = color; }
    CColor getBackgroundColor() const { return backgroundColor; }

    void draw(CDrawContext* context) override;
    void drawRect(CDrawContext* context, const CRect& updateRect) override;
    virtual void drawBackgroundRect(CDrawContext* context, CRect& updateRect);
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override;
    bool onWheel(const CPoint& where, const float& distance, const long& buttons) override;
#if VSTGUI_FACE >= 360
    bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance, const long& buttons) override;
#endif
    void invalidRect(const CRect rect) override;
    bool attached(CView* parent) override;
    bool removed(CView* parent) override;
    // Every dirty view of the tree, in frame coordinates.
    void collectDirtyRects(std::vector<CRect>& out, const CPoint& origin) const;

    bool isTypeOf(const char* s) const override { return !std::strcmp(s, "CViewContainer") || CView::isTypeOf(s); }
    CView* newCopy() const override { return new CViewContainer(*this); }

protected:
    // The point moved into the children's coordinates.
    CPoint toLocal(const CPoint& where) const { return CPoint(where.h - size.left, where.v - size.top); }

    std::vector<CView*> children;
    CView* mouseDownView = nullptr;
    CColor backgroundColor = kBlackCColor;
};

END_NAMESPACE_VSTGUI
