// Windows, the view tree, regions, ports, drawing contexts and invalidation.
#include "platform/os/carbon/CarbonInternal.h"

#include <algorithm>
#include <cmath>

// Keeps each window as a pixel surface with a tree of reference-counted views, and turns changes
// into draw events. Calls such as HIViewSetFrame and HIViewAddSubview pass rectangles to
// invalidate, which queues them on the window; pumpDraws later takes the queue and drawTree sends
// draw events down the tree. Hit testing, invalidation and drawing share viewToWindow, which has
// two modes: in a compositing window each view has its own coordinates, otherwise frames are all
// in window coordinates. A parent owns one reference to each child, so adding, removing and
// disposing hand on or drop that reference. The windows() list decides whether a window pointer is
// still live.
extern "C" const HIViewID kHIViewWindowContentID = {MAC_FOURCC('w', 'i', 'n', 'd'), 1};

namespace carbon {

namespace {

// Right and bottom edges are exclusive, so rectangles from 0 to 10 and from 10 to 20 touch without
// intersecting.
bool intersects(const Rect& a, const Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Rectangles that do not meet give an empty result, not an inverted one: 0 to 10 against 20 to 30
// starts as left 20, right 10, and right is then raised to 20. Callers can test for emptiness with
// right > left.
Rect intersection(const Rect& a, const Rect& b) {
    Rect r = {std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom), std::min(a.right, b.right)};
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

// The limits are applied before the cast because converting an out-of-range double to short is
// undefined. 40000 becomes 32767 and -1.5 becomes -2.
short clampShort(double v) { return static_cast<short>(std::max(-32768.0, std::min(32767.0, std::floor(v)))); }

// Rounds outward so that partly covered pixels are included: x 1.5 with width 2 ends at 3.5 and
// becomes left 1, right 4.
Rect toRect(const HIRect& r) {
    return Rect{clampShort(r.origin.y), clampShort(r.origin.x), clampShort(std::ceil(r.origin.y + r.size.height)),
                clampShort(std::ceil(r.origin.x + r.size.width))};
}

HIRect toHIRect(const Rect& r) { return CGRectMake(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// The standard window handler: Tab (and Shift-Tab) that nobody took moves the keyboard focus.
OSStatus standardWindowHandler(EventTargetRef target, EventRef e) {
    if (e->eventClass != kEventClassKeyboard || (e->kind != kEventRawKeyDown && e->kind != kEventRawKeyRepeat))
        return eventNotHandledErr;
    WindowRef w = target->window;
    // Windows created without the standard handler attribute leave Tab to others.
    if (!w || !(w->attributes & kWindowStandardHandlerAttribute)) return eventNotHandledErr;
    // The results of the two reads are not checked, so the zeros matter: a missing key code does
    // not match Tab, and missing modifiers mean no Shift.
    UInt32 code = 0, mods = 0;
    GetEventParameter(e, kEventParamKeyCode, typeUInt32, nullptr, sizeof code, nullptr, &code);
    GetEventParameter(e, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof mods, nullptr, &mods);
    if (code != 48) return eventNotHandledErr;
    // If focus cannot move, for instance because no view supports it, the key is reported as
    // unhandled.
    return HIViewAdvanceFocus(w->root, static_cast<EventModifiers>(mods & shiftKey)) == noErr
               ? static_cast<OSStatus>(noErr)
               : static_cast<OSStatus>(eventNotHandledErr);
}

OSStatus standardControlHandler(EventTargetRef target, EventRef e) {
    // The standard answers a user pane gives when its owner does not.
    if (e->eventClass == kEventClassControl && e->kind == kEventControlHitTest) {
        // The answer is the same part wherever the point lies, and it travels back to the sender
        // as a parameter of the event.
        ControlPartCode part = kControlIndicatorPart;
        setParam(e, kEventParamControlPart, typeControlPartCode, part);
        return noErr;
    }
    (void)target;
    return eventNotHandledErr;
}

// The view starts without a parent and with one reference, which the caller must hand to a parent
// or keep.
ControlRef newView(WindowRef w) {
    ControlRef v = new OpaqueControlRef;
    v->window = w;
    v->target.standard = standardControlHandler;
    return v;
}

// Keeps the rule that a view and its descendants name the same window; null marks a subtree that
// belongs to none.
void setWindowRecursively(ControlRef v, WindowRef w) {
    v->window = w;
    for (ControlRef c : v->children) setWindowRecursively(c, w);
}

// A view taken out of its tree leaves the window with its subtree.
void detach(ControlRef v) {
    // Does nothing for a view without a parent. Otherwise the parent's reference is not released
    // here: it passes to the caller, who must release it or hand it on.
    if (!v->parent) return;
    auto& siblings = v->parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), v), siblings.end());
    v->parent = nullptr;
    // Focus on the view or on anything below it is dropped, or the window would keep pointing at a
    // view outside its tree. This must come before the last step, which clears v->window. No focus
    // event is sent.
    if (v->window)
        for (ControlRef f = v->window->focus; f; f = f->parent)
            if (f == v) {
                v->window->focus = nullptr;
                break;
            }
    setWindowRecursively(v, nullptr);
}

// In a compositing window child frames are relative to the parent and stay as they are. Otherwise,
// moving a parent from 10,10 to 15,15 must also take a child at 12,12 to 17,17.
void moveTree(ControlRef v, double dx, double dy) {
    v->frame.origin.x += dx;
    v->frame.origin.y += dy;
    // Without compositing, frames are window coordinates: embedded controls move along.
    if (v->window && !v->window->composited())
        for (ControlRef c : v->children) moveTree(c, dx, dy);
}

ControlRef hitView(ControlRef v, HIPoint windowPoint) {
    if (!v->visible) return nullptr;
    // Children are tried from last to first because later ones are drawn on top. They are tried
    // before the view's own bounds, so a child that sticks out of its parent can still be hit.
    for (auto it = v->children.rbegin(); it != v->children.rend(); ++it)
        if (ControlRef hit = hitView(*it, windowPoint)) return hit;
    HIPoint local = windowToView(v, windowPoint);
    HIRect b;
    HIViewGetBounds(v, &b);
    // The right and bottom edges are outside the view, so a point on the border between two
    // neighbours hits only the second.
    if (local.x >= b.origin.x && local.y >= b.origin.y && local.x < b.origin.x + b.size.width &&
        local.y < b.origin.y + b.size.height)
        return v;
    return nullptr;
}

// A view's rectangle in window pixels.
Rect windowRectOf(ControlRef v) {
    HIRect b;
    HIViewGetBounds(v, &b);
    // Starting from the bounds origin cancels the view's own scroll offset: with frame x 10 and
    // bounds x 100, 100 + 10 - 100 gives 10.
    HIPoint o = viewToWindow(v, b.origin);
    return toRect(CGRectMake(o.x, o.y, b.size.width, b.size.height));
}

bool visibleChain(ControlRef v) {
    for (; v; v = v->parent)
        if (!v->visible) return false;
    return true;
}

// Draws a view before its children, so children paint over it. The dirty rectangles are in window
// pixels, and a hidden view hides its whole subtree.
void drawTree(WindowRef w, ControlRef v, const std::vector<Rect>& dirty) {
    if (!v->visible) return;
    Rect vr = windowRectOf(v);
    OpaqueRgnHandle region;
    // A view that no dirty rectangle touches gets no event, but its children are still visited
    // because they may extend beyond it.
    for (const Rect& d : dirty)
        if (intersects(d, vr)) region.rects.push_back(intersection(d, vr));
    if (!region.rects.empty()) {
        // Region and context in the view's own coordinates when composited, in window coordinates
        // otherwise (the port is the window then).
        HIPoint origin = w->composited() ? viewToWindow(v, HIPoint{0, 0}) : HIPoint{0, 0};
        if (w->composited())
            for (Rect& r : region.rects) {
                // For a view at window x 50, a dirty left edge at 60 becomes 10.
                r.left = static_cast<short>(r.left - origin.x);
                r.right = static_cast<short>(r.right - origin.x);
                r.top = static_cast<short>(r.top - origin.y);
                r.bottom = static_cast<short>(r.bottom - origin.y);
            }
        // The clip is the whole view in window pixels; the dirty parts are passed only through the
        // region. Context and region live on this stack frame, so a handler must not keep either
        // after it returns.
        CGContextOpaque ctx{w, origin.x, origin.y, vr, {}};
        EventRef e = makeEvent(kEventClassControl, kEventControlDraw);
        setParam(e, kEventParamDirectObject, typeControlRef, v);
        RgnHandle rgn = &region;
        setParam(e, kEventParamRgnHandle, typeQDRgnHandle, rgn);
        CGContextRef c = &ctx;
        setParam(e, kEventParamCGContextRef, typeCGContextRef, c);
        // The handler may dispose of its own view. The extra reference keeps it alive through the
        // call, and a count of 1 afterwards means nobody else holds it, so the release destroys it
        // and the walk must stop here.
        v->retain();
        SendEventToEventTarget(e, &v->target);
        ReleaseEvent(e);
        bool stillThere = v->retainCount() > 1;
        v->release();
        if (!stillThere) return;
    }
    // A handler may add or remove children during the walk, so it runs over a copy, and the parent
    // test skips views that have moved elsewhere.
    std::vector<ControlRef> kids = v->children;
    for (ControlRef c : kids)
        if (isView(c) && c->parent == v) drawTree(w, c, dirty);
}

}  // namespace

// The list is allocated once and not destroyed at exit, so it stays usable while other static
// objects are torn down. Windows stand in creation order.
std::vector<WindowRef>& windows() {
    static auto* list = new std::vector<WindowRef>;
    return *list;
}

// Compares addresses without reading through w, so it can be asked about a window that has already
// been deleted.
bool isWindow(WindowRef w) {
    if (!w) return false;
    auto& ws = windows();
    return std::find(ws.begin(), ws.end(), w) != ws.end();
}

// Reads the type from the object itself, so unlike isWindow it needs a pointer to an object that
// still exists.
bool isView(ControlRef c) { return c && c->typeID() == kTypeHIView; }

// Adds each frame origin and subtracts each bounds origin on the way up to the root. With a view
// at 10,10 inside a parent at 100,50 whose bounds origin is 0,20, the point 1,1 becomes 11,11 and
// then 111,41. A view without a window returns the point unchanged.
HIPoint viewToWindow(ControlRef view, HIPoint p) {
    if (!view || !view->window) return p;
    if (!view->window->composited()) return p;  // one coordinate space: the window's
    for (ControlRef v = view; v; v = v->parent) {
        p.x += v->frame.origin.x - v->boundsOrigin.x;
        p.y += v->frame.origin.y - v->boundsOrigin.y;
    }
    return p;
}

// The mapping is a pure shift, so its inverse is to subtract the place where the view's zero point
// lands.
HIPoint windowToView(ControlRef view, HIPoint p) {
    HIPoint zero = viewToWindow(view, HIPoint{0, 0});
    return HIPoint{p.x - zero.x, p.y - zero.y};
}

// Rectangles are cut to the surface and empty ones dropped; overlapping ones are queued
// separately, not merged. Null and disposed windows are ignored.
void invalidate(WindowRef w, const Rect& r) {
    if (!isWindow(w)) return;
    Rect whole = {0, 0, static_cast<short>(w->height()), static_cast<short>(w->width())};
    Rect c = intersection(r, whole);
    if (c.right > c.left && c.bottom > c.top) w->dirty.push_back(c);
}

void pumpDraws() {
    // Handlers may open or close windows while drawing, so the loop uses a copy of the list and
    // checks each window again before touching it.
    std::vector<WindowRef> ws = windows();
    for (WindowRef w : ws) {
        if (!isWindow(w) || w->dirty.empty()) continue;
        std::vector<Rect> dirty;
        // The queue is emptied before drawing starts, so areas invalidated by a draw handler wait
        // for the next pump and do not change the list being walked.
        dirty.swap(w->dirty);
        drawTree(w, w->root, dirty);
    }
}

}  // namespace carbon

namespace carbon {
// Returns a reference, so callers also assign through it. Null means no port is current.
CGrafPtr& currentPort() {
    static CGrafPtr port = nullptr;
    return port;
}
}  // namespace carbon

namespace carbon {
// The view has no window or parent and gets no initialize event. The caller holds its only
// reference until HIViewAddSubview takes that over.
ControlRef newDetachedView(const Rect& bounds, UInt32 features) {
    ControlRef v = newView(nullptr);
    v->features = features;
    v->frame = toHIRect(bounds);
    return v;
}
}  // namespace carbon

OpaqueControlRef::~OpaqueControlRef() {
    // The parent link is cleared before the release, because a child retained elsewhere survives
    // and must not point at a deleted parent.
    for (ControlRef c : children) {
        c->parent = nullptr;
        c->release();
    }
}

using carbon::isView;
using carbon::isWindow;

extern "C" {

// ---- Regions, ports and contexts -------------------------------------------------------------

RgnHandle NewRgn(void) { return new OpaqueRgnHandle; }
void DisposeRgn(RgnHandle rgn) { delete rgn; }

// The arguments run left, top, right, bottom, while Rect stores top, left, bottom, right. A
// rectangle without area leaves the region empty.
void SetRectRgn(RgnHandle rgn, short left, short top, short right, short bottom) {
    if (!rgn) return;
    rgn->rects.clear();
    if (right > left && bottom > top) rgn->rects.push_back(Rect{top, left, bottom, right});
}

void RectRgn(RgnHandle rgn, const Rect* r) {
    if (rgn && r) SetRectRgn(rgn, r->left, r->top, r->right, r->bottom);
}

// Joins the two lists without merging, so overlapping areas appear twice. The copy is finished
// before dst is written, which lets dst be the same region as a or b.
void UnionRgn(RgnHandle a, RgnHandle b, RgnHandle dst) {
    if (!a || !b || !dst) return;
    std::vector<Rect> all = a->rects;
    all.insert(all.end(), b->rects.begin(), b->rects.end());
    dst->rects = all;
}

Boolean EmptyRgn(RgnHandle rgn) { return !rgn || rgn->rects.empty(); }

Rect* GetRegionBounds(RgnHandle region, Rect* bounds) {
    if (!bounds) return bounds;
    *bounds = Rect{0, 0, 0, 0};
    // An empty region reports a zero rectangle. Otherwise the search starts from the first
    // rectangle, because starting from zeros would pull the top left corner to 0,0.
    if (!region || region->rects.empty()) return bounds;
    *bounds = region->rects.front();
    for (const Rect& r : region->rects) {
        bounds->left = std::min(bounds->left, r.left);
        bounds->top = std::min(bounds->top, r.top);
        bounds->right = std::max(bounds->right, r.right);
        bounds->bottom = std::max(bounds->bottom, r.bottom);
    }
    return bounds;
}

// The same handle is returned on each call, so callers must neither change nor dispose of it.
RgnHandle GetGrayRgn(void) {
    // One 1920 x 1200 screen.
    static RgnHandle gray = [] {
        RgnHandle r = NewRgn();
        SetRectRgn(r, 0, 0, 1920, 1200);
        return r;
    }();
    return gray;
}

// Calls proc once to begin, once per rectangle from top to bottom and left to right, and once to
// end. It works on a copy, so proc may alter the region.
OSStatus QDRegionToRects(RgnHandle rgn, OptionBits, RegionToRectsUPP proc, void* userData) {
    if (!rgn || !proc) return paramErr;
    std::vector<Rect> rects = rgn->rects;
    std::stable_sort(rects.begin(), rects.end(),
                     [](const Rect& a, const Rect& b) { return a.top != b.top ? a.top < b.top : a.left < b.left; });
    OSStatus r = proc(kQDRegionToRectsMsgInit, rgn, nullptr, userData);
    for (const Rect& rect : rects) {
        // An error from proc stops further rectangles, but the terminate call still follows and
        // the function still returns noErr.
        if (r != noErr) break;
        r = proc(kQDRegionToRectsMsgParse, rgn, &rect, userData);
    }
    proc(kQDRegionToRectsMsgTerminate, rgn, nullptr, userData);
    return noErr;
}

Rect* GetPortBounds(CGrafPtr port, Rect* rect) {
    if (!rect) return rect;
    *rect = Rect{0, 0, 0, 0};
    if (port && isWindow(port->window))
        *rect = Rect{0, 0, static_cast<short>(port->window->height()), static_cast<short>(port->window->width())};
    return rect;
}

// Returns whether the port changed, so a caller can skip restoring it when it did not. A null port
// is accepted and leaves none current.
Boolean QDSwapPort(CGrafPtr inNewPort, CGrafPtr* outOldPort) {
    CGrafPtr old = carbon::currentPort();
    if (outOldPort) *outOldPort = old;
    carbon::currentPort() = inNewPort;
    return old != inNewPort;
}

void GetPort(GrafPtr* port) {
    if (port) *port = carbon::currentPort();
}
void SetPort(GrafPtr port) { carbon::currentPort() = port; }

// Subtracts the window's content origin: with the window at left 100, top 50, the global point
// 130,70 becomes 30,20. Without a live window the point stays as it was.
Point* QDGlobalToLocalPoint(CGrafPtr port, Point* point) {
    if (point && port && isWindow(port->window)) {
        point->h = static_cast<short>(point->h - port->window->bounds.left);
        point->v = static_cast<short>(point->v - port->window->bounds.top);
    }
    return point;
}

Point* QDLocalToGlobalPoint(CGrafPtr port, Point* point) {
    if (point && port && isWindow(port->window)) {
        point->h = static_cast<short>(point->h + port->window->bounds.left);
        point->v = static_cast<short>(point->v + port->window->bounds.top);
    }
    return point;
}

void GlobalToLocal(Point* pt) { QDGlobalToLocalPoint(carbon::currentPort(), pt); }
void LocalToGlobal(Point* pt) { QDLocalToGlobalPoint(carbon::currentPort(), pt); }

void GetMouse(Point* mouseLoc) {
    if (!mouseLoc) return;
    *mouseLoc = carbon::input().globalMouse;
    // Uses the current port, so with none set the result remains in global coordinates.
    GlobalToLocal(mouseLoc);
}

void CGContextSaveGState(CGContextRef c) {
    // Only the origin and the clip are saved; they are the state that translation and clipping
    // change.
    if (c) c->saved.push_back({{c->originX, c->originY}, c->clip});
}

void CGContextRestoreGState(CGContextRef c) {
    // A restore without a matching save does nothing.
    if (!c || c->saved.empty()) return;
    c->originX = c->saved.back().first.first;
    c->originY = c->saved.back().first.second;
    c->clip = c->saved.back().second;
    c->saved.pop_back();
}

void CGContextClipToRect(CGContextRef c, CGRect rect) {
    if (!c) return;
    // The rectangle is moved to window pixels before it meets the clip. The clip can only shrink
    // here; widening it again takes a restore of a saved state.
    rect.origin.x += c->originX;
    rect.origin.y += c->originY;
    c->clip = carbon::intersection(c->clip, carbon::toRect(rect));
}

// Shifts coordinates used from now on. The current clip is already in window pixels and does not
// move.
void CGContextTranslateCTM(CGContextRef c, CGFloat tx, CGFloat ty) {
    if (!c) return;
    c->originX += tx;
    c->originY += ty;
}

// ---- Windows ---------------------------------------------------------------------------------

OSStatus CreateNewWindow(WindowClass, WindowAttributes attributes, const Rect* contentBounds, WindowRef* outWindow) {
    if (!outWindow) return paramErr;
    *outWindow = nullptr;
    // Content without area is refused, so width and height are positive from here on.
    if (!contentBounds || contentBounds->right <= contentBounds->left || contentBounds->bottom <= contentBounds->top)
        return paramErr;
    WindowRef w = new OpaqueWindowPtr;
    w->bounds = *contentBounds;
    w->attributes = attributes;
    w->port.window = w;
    w->target.window = w;
    w->target.standard = carbon::standardWindowHandler;
    // Four bytes per pixel, all zero: a 300 by 200 window takes 240000 bytes. The first factor is
    // widened so that the product is computed as size_t.
    w->surface.assign(static_cast<size_t>(w->width()) * w->height() * 4, 0);
    w->root = carbon::newView(w);
    w->root->frame = CGRectMake(0, 0, w->width(), w->height());
    w->root->id = kHIViewWindowContentID;
    // From here on isWindow accepts the window; calls that check it would refuse the window before
    // this point.
    carbon::windows().push_back(w);
    *outWindow = w;
    return noErr;
}

void DisposeWindow(WindowRef window) {
    if (!isWindow(window)) return;
    auto& ws = carbon::windows();
    // The window leaves the list first, so anything reached during the teardown that checks
    // isWindow already treats it as gone.
    ws.erase(std::remove(ws.begin(), ws.end(), window), ws.end());
    // Views still held elsewhere outlive the window: they no longer belong to one.
    carbon::setWindowRecursively(window->root, nullptr);
    // Drops the window's reference to the root, whose destructor in turn releases the children.
    window->root->release();
    // The port is a member of the window, so a current port left in place would point into freed
    // memory.
    if (carbon::currentPort() == &window->port) carbon::currentPort() = nullptr;
    delete window;
}

Boolean IsValidWindowPtr(WindowRef window) { return isWindow(window); }

OSStatus GetWindowAttributes(WindowRef window, WindowAttributes* outAttributes) {
    if (!isWindow(window) || !outAttributes) return paramErr;
    *outAttributes = window->attributes;
    return noErr;
}

OSStatus GetWindowBounds(WindowRef window, WindowRegionCode, Rect* globalBounds) {
    if (!isWindow(window) || !globalBounds) return paramErr;
    *globalBounds = window->bounds;  // no frame around the content on this desktop
    return noErr;
}

OSStatus SetWindowBounds(WindowRef window, WindowRegionCode, const Rect* globalBounds) {
    if (!isWindow(window) || !globalBounds || globalBounds->right <= globalBounds->left ||
        globalBounds->bottom <= globalBounds->top)
        return paramErr;
    int oldW = window->width(), oldH = window->height();
    window->bounds = *globalBounds;
    int w = window->width(), h = window->height();
    // A pure move keeps the surface and asks for no redraw; only a new size rebuilds the pixels.
    if (w != oldW || h != oldH) {
        std::vector<uint8_t> s(static_cast<size_t>(w) * h * 4, 0);
        // The rows have different lengths in the two buffers, so they are copied one at a time.
        // Going from 100 by 50 to 80 by 60 copies 50 rows of 320 bytes, and the ten new rows stay
        // zero.
        for (int y = 0; y < std::min(h, oldH); ++y)
            std::copy_n(&window->surface[static_cast<size_t>(y) * oldW * 4], std::min(w, oldW) * 4, &s[static_cast<size_t>(y) * w * 4]);
        window->surface.swap(s);
        // The root must cover the whole surface. The frames of its children are left as they are.
        window->root->frame.size = CGSize{static_cast<double>(w), static_cast<double>(h)};
        carbon::invalidate(window, Rect{0, 0, static_cast<short>(h), static_cast<short>(w)});
    }
    return noErr;
}

void SizeWindow(WindowRef window, short w, short h, Boolean) {
    if (!isWindow(window) || w <= 0 || h <= 0) return;
    Rect b = window->bounds;
    b.right = static_cast<short>(b.left + w);
    b.bottom = static_cast<short>(b.top + h);
    SetWindowBounds(window, kWindowContentRgn, &b);
}

// Writes the bounds directly because the size, and with it the surface, stays the same.
void MoveWindow(WindowRef window, short hGlobal, short vGlobal, Boolean) {
    if (!isWindow(window)) return;
    int w = window->width(), h = window->height();
    window->bounds = Rect{vGlobal, hGlobal, static_cast<short>(vGlobal + h), static_cast<short>(hGlobal + w)};
}

void ShowWindow(WindowRef window) {
    if (!isWindow(window)) return;
    window->visible = true;
    carbon::invalidate(window, Rect{0, 0, static_cast<short>(window->height()), static_cast<short>(window->width())});
}
void HideWindow(WindowRef window) {
    if (isWindow(window)) window->visible = false;
}
Boolean IsWindowVisible(WindowRef window) { return isWindow(window) && window->visible; }
Boolean IsWindowActive(WindowRef window) { return isWindow(window) && window->active; }

OSStatus ActivateWindow(WindowRef window, Boolean activate) {
    if (!isWindow(window)) return paramErr;
    if (window->active == (activate != 0)) return noErr;
    // The new state is set before the event goes out, so a handler that calls IsWindowActive sees
    // it. An unchanged state sends no event.
    window->active = activate;
    EventRef e = carbon::makeEvent(kEventClassWindow, activate ? kEventWindowActivated : kEventWindowDeactivated);
    carbon::setParam(e, kEventParamDirectObject, typeWindowRef, window);
    SendEventToEventTarget(e, &window->target);
    ReleaseEvent(e);
    return noErr;
}

void SelectWindow(WindowRef window) {
    // The other windows are deactivated first, so no two are left active. The copy lets handlers
    // open or close windows, and the order of the window list does not change.
    for (WindowRef w : std::vector<WindowRef>(carbon::windows()))
        if (w != window) ActivateWindow(w, false);
    ActivateWindow(window, true);
}

OSStatus SetWindowTitleWithCFString(WindowRef window, CFStringRef title) {
    if (!isWindow(window)) return paramErr;
    char buf[1024];
    // A title that cannot be converted, or whose UTF-8 form with its terminator exceeds 1024
    // bytes, becomes empty.
    window->title = CFStringGetCString(title, buf, sizeof buf, kCFStringEncodingUTF8) ? buf : "";
    return noErr;
}

// The port lies inside the window, so the pointer is valid only until DisposeWindow.
CGrafPtr GetWindowPort(WindowRef window) { return isWindow(window) ? &window->port : nullptr; }
WindowRef GetWindowFromPort(CGrafPtr port) { return port && isWindow(port->window) ? port->window : nullptr; }

void InvalWindowRect(WindowRef window, const Rect* bounds) {
    if (bounds) carbon::invalidate(window, *bounds);
}

void InvalWindowRgn(WindowRef window, RgnHandle region) {
    if (!region) return;
    for (const Rect& r : region->rects) carbon::invalidate(window, r);
}

// Searches from the newest window to the oldest, so the most recently created visible one counts
// as the front.
WindowRef FrontWindow(void) {
    auto& ws = carbon::windows();
    for (auto it = ws.rbegin(); it != ws.rend(); ++it)
        if ((*it)->visible) return *it;
    return nullptr;
}

// ---- Views -----------------------------------------------------------------------------------

OSStatus CreateUserPaneControl(WindowRef window, const Rect* boundsRect, UInt32 features, ControlRef* outControl) {
    if (!outControl) return paramErr;
    *outControl = nullptr;
    // outControl has been cleared by now, so a failed call leaves null there.
    if (!isWindow(window) || !boundsRect) return paramErr;
    ControlRef c = carbon::newView(window);
    c->features = features;
    c->frame = carbon::toHIRect(*boundsRect);
    // Embedded in the window's root control, which owns it.
    c->parent = window->root;
    // The reference from creation now belongs to the root. The caller gets a borrowed pointer and
    // must retain the control to keep it beyond its parent.
    window->root->children.push_back(c);
    EventRef e = carbon::makeEvent(kEventClassControl, kEventControlInitialize);
    carbon::setParam(e, kEventParamDirectObject, typeControlRef, c);
    SendEventToEventTarget(e, &c->target);
    ReleaseEvent(e);
    carbon::invalidate(window, carbon::windowRectOf(c));
    *outControl = c;
    return noErr;
}

// The root is made together with the window, so this only returns the existing one.
OSStatus CreateRootControl(WindowRef inWindow, ControlRef* outControl) { return GetRootControl(inWindow, outControl); }

OSStatus GetRootControl(WindowRef inWindow, ControlRef* outControl) {
    if (!isWindow(inWindow) || !outControl) return paramErr;
    *outControl = inWindow->root;
    return noErr;
}

OSStatus HIViewAddSubview(HIViewRef inParent, HIViewRef inNewChild) {
    if (!isView(inParent) || !isView(inNewChild) || inParent == inNewChild) return paramErr;
    // Walks from the new parent to the top. Finding the child there means the parent lies inside
    // it, and the recursive walks would then not end.
    for (ControlRef p = inParent; p; p = p->parent)
        if (p == inNewChild) return paramErr;  // would make a cycle
    bool owned = inNewChild->parent != nullptr;
    if (owned) carbon::detach(inNewChild);
    // The new parent takes over the reference: the old parent's, or the creator's.
    inNewChild->parent = inParent;
    // Appending makes the view the frontmost child, so adding it again to the same parent brings
    // it to the front.
    inParent->children.push_back(inNewChild);
    carbon::setWindowRecursively(inNewChild, inParent->window);
    if (inParent->window) carbon::invalidate(inParent->window, carbon::windowRectOf(inNewChild));
    return noErr;
}

// Takes the child first and the container second, the reverse of HIViewAddSubview.
OSStatus EmbedControl(ControlRef inControl, ControlRef inContainer) { return HIViewAddSubview(inContainer, inControl); }

OSStatus HIViewRemoveFromSuperview(HIViewRef inView) {
    if (!isView(inView)) return paramErr;
    // Must come before detach, which clears the window and parent that the rectangle is worked out
    // from.
    if (inView->window && inView->parent) carbon::invalidate(inView->window, carbon::windowRectOf(inView));
    carbon::detach(inView);  // the caller now holds the parent's reference
    return noErr;
}

void DisposeControl(ControlRef theControl) {
    // The root is refused because it belongs to its window and goes away in DisposeWindow.
    if (!isView(theControl) || (theControl->window && theControl == theControl->window->root)) return;
    bool embedded = theControl->parent != nullptr;
    carbon::detach(theControl);
    // Only the reference that the parent held is dropped. A control retained elsewhere lives on
    // without a window.
    if (embedded) theControl->release();
}

WindowRef GetControlOwner(ControlRef inControl) { return isView(inControl) ? inControl->window : nullptr; }
WindowRef HIViewGetWindow(HIViewRef inView) { return GetControlOwner(inView); }

OSStatus GetSuperControl(ControlRef inControl, ControlRef* outParent) {
    if (!isView(inControl) || !outParent) return paramErr;
    *outParent = inControl->parent;
    // For a root or detached control, outParent is set to null and the result is
    // errUnknownControl.
    return inControl->parent ? static_cast<OSStatus>(noErr) : static_cast<OSStatus>(errUnknownControl);
}

OSStatus CountSubControls(ControlRef inControl, UInt16* outNumChildren) {
    if (!isView(inControl) || !outNumChildren) return paramErr;
    *outNumChildren = static_cast<UInt16>(inControl->children.size());
    return noErr;
}

OSStatus GetIndexedSubControl(ControlRef inControl, UInt16 inIndex, ControlRef* outSubControl) {
    if (!isView(inControl) || !outSubControl || inIndex < 1 || inIndex > inControl->children.size()) return paramErr;
    *outSubControl = inControl->children[inIndex - 1u];
    return noErr;
}

HIViewRef HIViewGetRoot(WindowRef inWindow) { return isWindow(inWindow) ? inWindow->root : nullptr; }

// Searches depth first, a view before its children, so of several views with the same ID the first
// in tree order is returned. outView is null when none matches.
OSStatus HIViewFindByID(HIViewRef inStartView, HIViewID inID, HIViewRef* outView) {
    if (!isView(inStartView) || !outView) return paramErr;
    if (inStartView->id.signature == inID.signature && inStartView->id.id == inID.id) {
        *outView = inStartView;
        return noErr;
    }
    for (ControlRef c : inStartView->children)
        if (HIViewFindByID(c, inID, outView) == noErr) return noErr;
    *outView = nullptr;
    return errUnknownControl;
}

HIViewRef HIViewGetSuperview(HIViewRef inView) { return isView(inView) ? inView->parent : nullptr; }
HIViewRef HIViewGetFirstSubview(HIViewRef inView) {
    return isView(inView) && !inView->children.empty() ? inView->children.front() : nullptr;
}
HIViewRef HIViewGetNextView(HIViewRef inView) {
    if (!isView(inView) || !inView->parent) return nullptr;
    auto& s = inView->parent->children;
    auto it = std::find(s.begin(), s.end(), inView);
    return it != s.end() && it + 1 != s.end() ? *(it + 1) : nullptr;
}

OSStatus HIViewGetFrame(HIViewRef inView, HIRect* outRect) {
    if (!isView(inView) || !outRect) return paramErr;
    *outRect = inView->frame;
    return noErr;
}

OSStatus HIViewSetFrame(HIViewRef inView, const HIRect* inRect) {
    if (!isView(inView) || !inRect) return paramErr;
    // The old area is queued before the change and the new one after it, so that what was
    // uncovered is repainted too.
    if (inView->window) carbon::invalidate(inView->window, carbon::windowRectOf(inView));
    // Passes the distance moved, not the target, because moveTree may have to shift the
    // descendants by the same amount. The size on the next line applies to this view alone.
    carbon::moveTree(inView, inRect->origin.x - inView->frame.origin.x, inRect->origin.y - inView->frame.origin.y);
    inView->frame.size = inRect->size;
    if (inView->window) carbon::invalidate(inView->window, carbon::windowRectOf(inView));
    return noErr;
}

OSStatus HIViewMoveBy(HIViewRef inView, CGFloat inDX, CGFloat inDY) {
    if (!isView(inView)) return paramErr;
    HIRect f = inView->frame;
    f.origin.x += inDX;
    f.origin.y += inDY;
    return HIViewSetFrame(inView, &f);
}

// In a window without compositing the position is taken in window coordinates, as frames are
// there.
OSStatus HIViewPlaceInSuperviewAt(HIViewRef inView, CGFloat inX, CGFloat inY) {
    if (!isView(inView)) return paramErr;
    HIRect f = inView->frame;
    f.origin = HIPoint{inX, inY};
    return HIViewSetFrame(inView, &f);
}

OSStatus HIViewGetBounds(HIViewRef inView, HIRect* outRect) {
    if (!isView(inView) || !outRect) return paramErr;
    // Must use the same mode test as viewToWindow, since callers feed these bounds straight into
    // it.
    if (inView->window && !inView->window->composited())
        *outRect = inView->frame;  // one space: the window's
    else
        *outRect = HIRect{inView->boundsOrigin, inView->frame.size};
    return noErr;
}

OSStatus HIViewSetBoundsOrigin(HIViewRef inView, CGFloat inX, CGFloat inY) {
    if (!isView(inView)) return paramErr;
    // Shifts where the view's contents and children land in a compositing window. No redraw is
    // requested here.
    inView->boundsOrigin = HIPoint{inX, inY};
    return noErr;
}

// A null view stands for window coordinates on that side. There is no step through the screen, so
// both views are taken to be in one window.
OSStatus HIViewConvertPoint(HIPoint* ioPoint, HIViewRef inSourceView, HIViewRef inDestView) {
    if (!ioPoint) return paramErr;
    HIPoint w = inSourceView ? carbon::viewToWindow(inSourceView, *ioPoint) : *ioPoint;
    *ioPoint = inDestView ? carbon::windowToView(inDestView, w) : w;
    return noErr;
}

OSStatus HIViewConvertRect(HIRect* ioRect, HIViewRef inSourceView, HIViewRef inDestView) {
    if (!ioRect) return paramErr;
    // Converting the origin is enough, because no mapping here scales and the size stays the same.
    return HIViewConvertPoint(&ioRect->origin, inSourceView, inDestView);
}

// Brings the point to window space and then to the destination. The screen point 130,70 for a view
// at 10,10 in a compositing window at 100,50 becomes 30,20 and then 20,10. A source that is not a
// view leaves the point unchanged.
void HIPointConvert(HIPoint* ioPoint, HICoordinateSpace inSourceSpace, void* inSourceObject,
                    HICoordinateSpace inDestinationSpace, void* inDestinationObject) {
    if (!ioPoint) return;
    // To window space first.
    HIPoint p = *ioPoint;
    WindowRef w = nullptr;
    if (inSourceSpace == kHICoordSpaceView) {
        ControlRef v = static_cast<ControlRef>(inSourceObject);
        if (!isView(v)) return;
        w = v->window;
        p = carbon::viewToWindow(v, p);
    } else if (inSourceSpace == kHICoordSpaceWindow) {
        w = static_cast<WindowRef>(inSourceObject);
    } else {
        w = nullptr;  // screen: converted below against the destination's window
    }
    // The destination's window is needed early, because a screen point can enter window space only
    // relative to that window.
    WindowRef dw = inDestinationSpace == kHICoordSpaceView
                       ? (isView(static_cast<ControlRef>(inDestinationObject))
                              ? static_cast<ControlRef>(inDestinationObject)->window
                              : nullptr)
                       : inDestinationSpace == kHICoordSpaceWindow ? static_cast<WindowRef>(inDestinationObject) : nullptr;
    if (inSourceSpace == kHICoordSpaceScreenPixel || inSourceSpace == kHICoordSpace72DPIGlobal) {
        if (isWindow(dw)) {
            p.x -= dw->bounds.left;
            p.y -= dw->bounds.top;
        }
        // From screen to screen there is no window, so w stays null and the point passes through
        // unchanged.
        w = dw;
    }
    if (inDestinationSpace == kHICoordSpaceScreenPixel || inDestinationSpace == kHICoordSpace72DPIGlobal) {
        if (isWindow(w)) {
            p.x += w->bounds.left;
            p.y += w->bounds.top;
        }
    } else if (inDestinationSpace == kHICoordSpaceView) {
        ControlRef v = static_cast<ControlRef>(inDestinationObject);
        if (isView(v)) p = carbon::windowToView(v, p);
    }
    *ioPoint = p;
}

void HIRectConvert(HIRect* ioRect, HICoordinateSpace inSourceSpace, void* inSourceObject,
                   HICoordinateSpace inDestinationSpace, void* inDestinationObject) {
    if (ioRect) HIPointConvert(&ioRect->origin, inSourceSpace, inSourceObject, inDestinationSpace, inDestinationObject);
}

OSStatus HIViewSetNeedsDisplay(HIViewRef inView, Boolean inNeedsDisplay) {
    if (!isView(inView)) return paramErr;
    // False does not withdraw an area that is already queued.
    if (inNeedsDisplay && inView->window) carbon::invalidate(inView->window, carbon::windowRectOf(inView));
    return noErr;
}

OSStatus HIViewSetNeedsDisplayInRect(HIViewRef inView, const HIRect* inRect, Boolean inNeedsDisplay) {
    if (!isView(inView) || !inRect) return paramErr;
    if (!inNeedsDisplay || !inView->window) return noErr;
    // Moves the rectangle to window space before toRect widens it to whole pixels.
    HIPoint o = carbon::viewToWindow(inView, inRect->origin);
    carbon::invalidate(inView->window, carbon::toRect(HIRect{o, inRect->size}));
    return noErr;
}

OSStatus HIViewSetNeedsDisplayInRegion(HIViewRef inView, RgnHandle inRgn, Boolean inNeedsDisplay) {
    if (!isView(inView) || !inRgn) return paramErr;
    for (const Rect& r : inRgn->rects) {
        HIRect hr = carbon::toHIRect(r);
        HIViewSetNeedsDisplayInRect(inView, &hr, inNeedsDisplay);
    }
    return noErr;
}

OSStatus HIViewSetVisible(HIViewRef inView, Boolean inVisible) {
    if (!isView(inView)) return paramErr;
    inView->visible = inVisible;
    // Queued for hiding as well as for showing, since hiding exposes what lies beneath.
    if (inView->window) carbon::invalidate(inView->window, carbon::windowRectOf(inView));
    return noErr;
}

// Each ancestor must be visible too, but whether the window itself is shown is not considered.
Boolean HIViewIsVisible(HIViewRef inView) { return isView(inView) && carbon::visibleChain(inView); }

OSStatus SetControlVisibility(ControlRef inControl, Boolean inIsVisible, Boolean) {
    return HIViewSetVisible(inControl, inIsVisible);
}

OSStatus HIViewGetViewForMouseEvent(HIViewRef inView, EventRef inEvent, HIViewRef* outView) {
    if (!isView(inView) || !outView) return paramErr;
    HIPoint p;
    if (GetEventParameter(inEvent, kEventParamWindowMouseLocation, typeHIPoint, nullptr, sizeof p, nullptr, &p) != noErr)
        return paramErr;
    ControlRef hit = carbon::hitView(inView, p);
    *outView = hit ? hit : inView;
    return noErr;
}

OSStatus SetKeyboardFocus(WindowRef inWindow, ControlRef inControl, ControlFocusPart inPart) {
    if (!isWindow(inWindow)) return paramErr;
    // A null control is allowed and clears the focus; any other must already be in this window.
    if (inControl && (!isView(inControl) || inControl->window != inWindow)) return paramErr;
    ControlRef old = inWindow->focus;
    // The old view is told of its loss before the focus field changes. Focusing the same control
    // again sends it no loss event.
    if (old && old != inControl) {
        EventRef e = carbon::makeEvent(kEventClassControl, kEventControlSetFocusPart);
        ControlPartCode none = kControlFocusNoPart;
        carbon::setParam(e, kEventParamControlPart, typeControlPartCode, none);
        SendEventToEventTarget(e, &old->target);
        ReleaseEvent(e);
    }
    inWindow->focus = inPart == kControlFocusNoPart ? nullptr : inControl;
    inWindow->focusPart = inPart;
    if (inWindow->focus) {
        EventRef e = carbon::makeEvent(kEventClassControl, kEventControlSetFocusPart);
        carbon::setParam(e, kEventParamControlPart, typeControlPartCode, inPart);
        OSStatus r = SendEventToEventTarget(e, &inControl->target);
        ReleaseEvent(e);
        // A control may refuse with an error, and then nobody has the focus: the old view is not
        // given it back. eventNotHandledErr is not a refusal, so controls without a focus handler
        // can still be focused.
        if (r != noErr && r != eventNotHandledErr) inWindow->focus = nullptr;
    }
    return noErr;
}

OSStatus GetKeyboardFocus(WindowRef inWindow, ControlRef* outControl) {
    if (!isWindow(inWindow) || !outControl) return paramErr;
    *outControl = inWindow->focus;
    return noErr;
}

OSStatus HIViewAdvanceFocus(HIViewRef inRootForFocus, EventModifiers inModifiers) {
    if (!isView(inRootForFocus) || !inRootForFocus->window) return paramErr;
    WindowRef w = inRootForFocus->window;
    // Candidates: the views that support focus, in tree order.
    std::vector<ControlRef> order;
    std::vector<ControlRef> stack{inRootForFocus};
    while (!stack.empty()) {
        ControlRef v = stack.back();
        stack.pop_back();
        if (v->features & kControlSupportsFocus) order.push_back(v);
        // Children are pushed in reverse so that the first one is popped next, which gives a view,
        // then its children from first to last.
        for (auto it = v->children.rbegin(); it != v->children.rend(); ++it) stack.push_back(*it);
    }
    if (order.empty()) return errUnknownControl;
    bool back = (inModifiers & shiftKey) != 0;
    auto it = std::find(order.begin(), order.end(), w->focus);
    // Wraps at both ends: with three candidates, forward from index 2 gives 3 % 3 = 0, and back
    // from 0 gives (0 + 3 - 1) % 3 = 2. Adding the size keeps the backward step from going
    // negative. If the focused view is not a candidate, the walk starts at the first one, or at
    // the last when going back.
    size_t idx = it == order.end() ? (back ? order.size() - 1 : 0)
                                   : (back ? (it - order.begin() + order.size() - 1) % order.size()
                                           : (it - order.begin() + 1) % order.size());
    return SetKeyboardFocus(w, order[idx], back ? kControlFocusPrevPart : kControlFocusNextPart);
}

OSStatus SetUserFocusWindow(WindowRef inWindow) {
    // This value is a constant in the form of a pointer, so it is compared before any window check
    // and changes nothing.
    if (inWindow == reinterpret_cast<WindowRef>(static_cast<intptr_t>(kUserFocusAuto))) return noErr;
    if (!isWindow(inWindow)) return paramErr;
    SelectWindow(inWindow);
    return noErr;
}

OSStatus SetControlDragTrackingEnabled(ControlRef inControl, Boolean inTracks) {
    if (!isView(inControl)) return paramErr;
    inControl->dragTracking = inTracks;
    return noErr;
}

OSStatus SetAutomaticControlDragTrackingEnabledForWindow(WindowRef inWindow, Boolean inTracks) {
    if (!isWindow(inWindow)) return paramErr;
    inWindow->dragTracking = inTracks;
    return noErr;
}

Rect* GetControlBounds(ControlRef control, Rect* bounds) {
    if (bounds) *bounds = isView(control) ? carbon::toRect(control->frame) : Rect{0, 0, 0, 0};
    return bounds;
}

void SetControlBounds(ControlRef control, const Rect* bounds) {
    if (!bounds) return;
    HIRect r = carbon::toHIRect(*bounds);
    HIViewSetFrame(control, &r);
}

void SizeControl(ControlRef theControl, SInt16 w, SInt16 h) {
    if (!isView(theControl)) return;
    HIRect r = theControl->frame;
    // Negative sizes are raised to 0.
    r.size = CGSize{static_cast<double>(std::max<SInt16>(0, w)), static_cast<double>(std::max<SInt16>(0, h))};
    HIViewSetFrame(theControl, &r);
}

void MoveControl(ControlRef theControl, SInt16 h, SInt16 v) { HIViewPlaceInSuperviewAt(theControl, h, v); }
// Draws at once, without waiting for the next pump. The pump also draws whatever else is queued in
// any window.
void Draw1Control(ControlRef theControl) {
    HIViewSetNeedsDisplay(theControl, true);
    carbon::pumpDraws();
}
void SetControlReference(ControlRef theControl, SInt32 data) {
    if (isView(theControl)) theControl->reference = data;
}
SInt32 GetControlReference(ControlRef theControl) { return isView(theControl) ? theControl->reference : 0; }
void SetControl32BitValue(ControlRef theControl, SInt32 newValue) {
    if (isView(theControl)) theControl->value = newValue;
}
SInt32 GetControl32BitValue(ControlRef theControl) { return isView(theControl) ? theControl->value : 0; }

OSStatus SetControlData(ControlRef inControl, ControlPartCode inPart, ResType inTagName, Size inSize, const void* inData) {
    if (!isView(inControl) || inSize < 0 || (inSize && !inData)) return paramErr;
    OSStatus result;
    // An edit field claims its text and selection tags whatever the part code; other tags go on to
    // the general store.
    if (inControl->editText && carbon::editTextSetData(inControl, inTagName, inSize, inData, result)) return result;
    const uint8_t* p = static_cast<const uint8_t*>(inData);
    // Keeps a byte copy per part and tag, replacing an earlier one. References inside the bytes
    // are not retained, so their owner must keep them alive.
    inControl->data[{inPart, inTagName}] = std::vector<uint8_t>(p, p + inSize);
    return noErr;
}

OSStatus GetControlData(ControlRef inControl, ControlPartCode inPart, ResType inTagName, Size inBufferSize,
                        void* inBuffer, Size* outActualSize) {
    if (!isView(inControl) || inBufferSize < 0) return paramErr;
    OSStatus result;
    if (inControl->editText &&
        carbon::editTextGetData(inControl, inTagName, inBufferSize, inBuffer, outActualSize, result))
        return result;
    auto it = inControl->data.find({inPart, inTagName});
    if (it == inControl->data.end()) return errDataNotSupported;
    // The full size is reported even if the buffer takes less, so 20 stored bytes read into 8 copy
    // 8 and report 20.
    if (outActualSize) *outActualSize = static_cast<Size>(it->second.size());
    if (inBuffer) std::copy_n(it->second.begin(), std::min<size_t>(it->second.size(), static_cast<size_t>(inBufferSize)),
                              static_cast<uint8_t*>(inBuffer));
    return noErr;
}

OSStatus GetControlDataSize(ControlRef inControl, ControlPartCode inPart, ResType inTagName, Size* outMaxSize) {
    // With no buffer this is a pure size query, and an edit field answers it without creating a
    // string.
    return GetControlData(inControl, inPart, inTagName, 0, nullptr, outMaxSize);
}

}  // extern "C"
