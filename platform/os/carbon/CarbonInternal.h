// The objects behind the Carbon references, shared by the Carbon stand-in's sources.
#pragma once

#include "platform/os/cf/CFObject.h"

#include <Carbon/Carbon.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct OpaqueRgnHandle {
    std::vector<Rect> rects;
};

struct OpaqueEventRef {
    UInt32 eventClass = 0;
    UInt32 kind = 0;
    EventTime when = 0;
    int refs = 1;
    std::map<EventParamName, std::pair<EventParamType, std::vector<uint8_t>>> params;
};

struct HandlerEntry {
    EventHandlerUPP proc;
    std::vector<EventTypeSpec> types;
    void* userData;
    bool removed = false;
};

struct OpaqueEventHandlerRef;

// The standard handler at the end of every chain.
using StandardHandler = OSStatus (*)(EventTargetRef target, EventRef event);

struct OpaqueEventTargetRef {
    OpaqueEventTargetRef() = default;
    // Handler references still held for this target outlive it: they are told it is gone, so
    // that removing them later is safe.
    ~OpaqueEventTargetRef();
    OpaqueEventTargetRef(const OpaqueEventTargetRef&) = delete;
    OpaqueEventTargetRef& operator=(const OpaqueEventTargetRef&) = delete;
    std::vector<std::shared_ptr<HandlerEntry>> handlers;  // in install order; newest runs first
    StandardHandler standard = nullptr;
    WindowRef window = nullptr;
    ControlRef control = nullptr;
};

struct OpaqueEventHandlerRef {
    EventTargetRef target;  // null once the target is gone
    std::shared_ptr<HandlerEntry> entry;
};

struct OpaqueGrafPtr {
    WindowRef window;
};

struct CGContextOpaque {
    WindowRef window;
    double originX, originY;
    Rect clip;  // surface pixels: left, top, right, bottom
    std::vector<std::pair<std::pair<double, double>, Rect>> saved;
};

namespace carbon {

constexpr CFTypeID kTypeHIView = cf::kTypeCount + 1;

}  // namespace carbon

struct OpaqueControlRef : public cf::Object {
    static constexpr CFTypeID kTypeID = carbon::kTypeHIView;
    OpaqueControlRef() : cf::Object(kTypeID) { target.control = this; }
    ~OpaqueControlRef() override;

    WindowRef window = nullptr;
    ControlRef parent = nullptr;
    std::vector<ControlRef> children;  // owned (one reference each)
    HIRect frame = {{0, 0}, {0, 0}};   // in the parent's space (composited) or the window's
    HIPoint boundsOrigin = {0, 0};
    bool visible = true;
    UInt32 features = 0;
    HIViewID id = {0, 0};
    SInt32 reference = 0;
    SInt32 value = 0;
    bool dragTracking = false;
    std::map<std::pair<ControlPartCode, ResType>, std::vector<uint8_t>> data;
    OpaqueEventTargetRef target;

    // Edit-text controls.
    bool editText = false;
    std::u16string text;
    SInt16 selStart = 0, selEnd = 0;
};

struct OpaqueWindowPtr {
    Rect bounds;  // content, global
    WindowAttributes attributes = 0;
    bool visible = false;
    bool active = true;
    std::string title;
    std::vector<uint8_t> surface;  // BGRA
    ControlRef root = nullptr;     // also the content view
    ControlRef focus = nullptr;
    ControlFocusPart focusPart = 0;
    OpaqueEventTargetRef target;
    OpaqueGrafPtr port;
    std::vector<Rect> dirty;  // window pixels
    bool dragTracking = false;

    bool composited() const { return (attributes & kWindowCompositingAttribute) != 0; }
    int width() const { return bounds.right - bounds.left; }
    int height() const { return bounds.bottom - bounds.top; }
};

namespace carbon {

// Event creation helpers.
EventRef makeEvent(UInt32 cls, UInt32 kind);
template <class T>
void setParam(EventRef e, EventParamName name, EventParamType type, const T& value) {
    SetEventParameter(e, name, type, sizeof(T), &value);
}

// Live windows, in creation order.
std::vector<WindowRef>& windows();
bool isWindow(WindowRef w);
bool isView(ControlRef c);

// A view's origin in window pixels, and conversions between a view's space and the window's.
HIPoint viewToWindow(ControlRef view, HIPoint p);
HIPoint windowToView(ControlRef view, HIPoint p);

void invalidate(WindowRef w, const Rect& r);
void pumpDraws();

// Polled input state, set by the desktop driver.
struct InputState {
    Point globalMouse = {0, 0};
    UInt32 buttons = 0;  // bit 0 primary, 1 secondary, 2 tertiary
    UInt32 modifiers = 0;
};
InputState& input();

// A view in no window and no tree (the creator holds its one reference).
ControlRef newDetachedView(const Rect& bounds, UInt32 features);

// Edit-text data ('cfst', 'sele'); false when the tag is not an edit-text one.
bool editTextSetData(ControlRef c, ResType tag, Size size, const void* data, OSStatus& result);
bool editTextGetData(ControlRef c, ResType tag, Size bufferSize, void* buffer, Size* actualSize, OSStatus& result);

}  // namespace carbon
