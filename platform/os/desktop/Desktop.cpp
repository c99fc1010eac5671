// The desktop driver: synthetic input, the scripted user, the log and screenshots.
#include "platform/Desktop.h"
#include "platform/Clock.h"
#include "platform/os/carbon/CarbonInternal.h"

#include <png.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>

namespace carbon {
// Plays the user for windows that have no real screen or input. The mouse, wheel and key calls
// build Carbon events, send them to a window's or view's event target and pump pending draws
// before they return, so the window's surface already shows the result. Button and modifier state
// lives in carbon::input() and links a press to the drag and release that follow it. Answers for
// menus, alerts and dialogs wait in first-in, first-out queues and must be queued before the modal
// code asks for them. The log sits beside the queues behind its own mutex.
bool keyForCharacter(char c, uint16_t& code, UInt32& mods);
char characterForKey(uint16_t code, UInt32 mods);
}  // namespace carbon

namespace platform {

namespace {

struct Script {
    std::mutex logLock;  // the log may also be written off the main thread (open requests)
    std::deque<std::vector<int>> menus;
    std::deque<int> alerts;
    // The bool is true for a cancel, whose path is then empty.
    std::deque<std::pair<std::string, bool>> dialogs;
    std::vector<std::string> log;
};

Script& script() {
    // Never deleted, so a thread or static destructor that logs during exit still finds a live
    // mutex.
    static Script* s = new Script;
    return *s;
}

// Buttons 2 and 3 give bits 2 and 4; any other number counts as the primary button. heldButton
// maps the bits back.
UInt32 buttonBit(int button) { return button == 2 ? 2u : button == 3 ? 4u : 1u; }

// Shared path of all pointer calls except the wheel. The input state is updated before the event
// goes out, so a handler that asks for the pointer, modifiers or buttons sees values that agree
// with its event.
OSStatus sendMouse(WindowRef w, UInt32 kind, double x, double y, int button, UInt32 mods, int clicks) {
    if (!carbon::isWindow(w)) return paramErr;
    carbon::InputState& in = carbon::input();
    // Point stores the vertical value first and drops fractions, while the HIPoint parameters keep
    // them. A window at left 100, top 50 hit at (10.5, 5) gives the Point v 55, h 110.
    in.globalMouse = Point{static_cast<short>(w->bounds.top + y), static_cast<short>(w->bounds.left + x)};
    in.modifiers = mods;
    if (kind == kEventMouseDown) in.buttons |= buttonBit(button);
    EventRef e = carbon::makeEvent(kEventClassMouse, kind);
    HIPoint wp = {x, y};
    HIPoint gp = {w->bounds.left + x, w->bounds.top + y};
    carbon::setParam(e, kEventParamWindowMouseLocation, typeHIPoint, wp);
    carbon::setParam(e, kEventParamMouseLocation, typeHIPoint, gp);
    carbon::setParam(e, kEventParamWindowRef, typeWindowRef, w);
    carbon::setParam(e, kEventParamKeyModifiers, typeUInt32, mods);
    EventMouseButton b = static_cast<EventMouseButton>(button);
    carbon::setParam(e, kEventParamMouseButton, typeMouseButton, b);
    UInt32 count = static_cast<UInt32>(clicks);
    carbon::setParam(e, kEventParamClickCount, typeUInt32, count);
    OSStatus r = SendEventToEventTarget(e, &w->target);
    ReleaseEvent(e);
    // Cleared only after dispatch, so handlers of the release still see the button as held. One
    // release lifts all buttons.
    if (kind == kEventMouseUp) in.buttons = 0;
    carbon::pumpDraws();
    return r;
}

// The button that is down during a drag.
int heldButton() {
    UInt32 b = carbon::input().buttons;
    // The lowest button wins: a mask of 6 (buttons 2 and 3) gives 2. An empty mask gives 1, so a
    // drag or release without a press acts as the primary button.
    return (b & 1) ? 1 : (b & 2) ? 2 : (b & 4) ? 3 : 1;
}

}  // namespace

// The result borrows the window's own pixel storage and must not be used after the window is gone.
// An invalid window gives a surface with null pixels and zero size.
Surface windowSurface(WindowRef w) {
    Surface s;
    if (!carbon::isWindow(w)) return s;
    s.pixels = w->surface.data();
    s.width = w->width();
    s.height = w->height();
    s.rowBytes = static_cast<size_t>(s.width) * 4;
    return s;
}

// On false, out is left untouched.
bool contextTarget(CGContextRef c, ContextTarget& out) {
    if (!c || !carbon::isWindow(c->window)) return false;
    out.surface = windowSurface(c->window);
    out.originX = static_cast<int>(c->originX);
    out.originY = static_cast<int>(c->originY);
    // Cuts the clip to the surface: a clip from -5 to 300 on a surface 200 wide becomes 0 to 200.
    // A clip wholly outside can end with right below left, so loops must treat that as empty.
    out.clipLeft = std::max(0, static_cast<int>(c->clip.left));
    out.clipTop = std::max(0, static_cast<int>(c->clip.top));
    out.clipRight = std::min(out.surface.width, static_cast<int>(c->clip.right));
    out.clipBottom = std::min(out.surface.height, static_cast<int>(c->clip.bottom));
    return true;
}

namespace desktop {

WindowRef createWindow(int x, int y, int w, int h, bool composited) {
    // Rect order is top, left, bottom, right: x 100, y 50, w 300, h 200 becomes {50, 100, 250,
    // 400}.
    Rect r = {static_cast<short>(y), static_cast<short>(x), static_cast<short>(y + h), static_cast<short>(x + w)};
    WindowRef win = nullptr;
    WindowAttributes attrs = kWindowStandardHandlerAttribute | (composited ? kWindowCompositingAttribute : 0);
    if (CreateNewWindow(kDocumentWindowClass, attrs, &r, &win) != noErr) return nullptr;
    ShowWindow(win);
    SelectWindow(win);
    return win;
}

OSStatus mouseDown(WindowRef w, double x, double y, int button, UInt32 mods, int clickCount) {
    return sendMouse(w, kEventMouseDown, x, y, button, mods, clickCount);
}
OSStatus mouseDrag(WindowRef w, double x, double y, UInt32 mods) {
    // The button comes from the state the last mouseDown left, so callers need not repeat it.
    return sendMouse(w, kEventMouseDragged, x, y, heldButton(), mods, 1);
}
OSStatus mouseMove(WindowRef w, double x, double y, UInt32 mods) {
    return sendMouse(w, kEventMouseMoved, x, y, 0, mods, 0);
}
OSStatus mouseUp(WindowRef w, double x, double y, UInt32 mods) {
    // heldButton runs before sendMouse clears the mask, so the release names the button that was
    // pressed.
    return sendMouse(w, kEventMouseUp, x, y, heldButton(), mods, 1);
}

OSStatus wheel(WindowRef w, double x, double y, int axis, int delta, UInt32 mods) {
    if (!carbon::isWindow(w)) return paramErr;
    EventRef e = carbon::makeEvent(kEventClassMouse, kEventMouseWheelMoved);
    HIPoint wp = {x, y};
    carbon::setParam(e, kEventParamWindowMouseLocation, typeHIPoint, wp);
    carbon::setParam(e, kEventParamKeyModifiers, typeUInt32, mods);
    EventMouseWheelAxis a = static_cast<EventMouseWheelAxis>(axis);
    carbon::setParam(e, kEventParamMouseWheelAxis, typeMouseWheelAxis, a);
    SInt32 d = delta;
    carbon::setParam(e, kEventParamMouseWheelDelta, typeSInt32, d);
    // The wheel goes to the view under the pointer, then to the window.
    HIViewRef v = nullptr;
    HIViewGetViewForMouseEvent(w->root, e, &v);
    // With no view hit, or only the root, the result starts as not handled so that the window gets
    // the event. Any other result from the view, errors included, is final.
    OSStatus r = v && v != w->root ? SendEventToEventTarget(e, &v->target) : eventNotHandledErr;
    if (r == eventNotHandledErr) r = SendEventToEventTarget(e, &w->target);
    ReleaseEvent(e);
    carbon::pumpDraws();
    return r;
}

// Offers the key as text first and as a raw key only if the text event returns anything but noErr.
// Both events are built up front because the text event carries the raw one as a parameter.
OSStatus keyDown(WindowRef w, uint16_t macKeyCode, UInt32 mods) {
    if (!carbon::isWindow(w)) return paramErr;
    carbon::input().modifiers = mods;
    char c = carbon::characterForKey(macKeyCode, mods);
    EventRef raw = carbon::makeEvent(kEventClassKeyboard, kEventRawKeyDown);
    UInt32 code = macKeyCode;
    carbon::setParam(raw, kEventParamKeyCode, typeUInt32, code);
    carbon::setParam(raw, kEventParamKeyMacCharCodes, typeChar, c);
    carbon::setParam(raw, kEventParamKeyModifiers, typeUInt32, mods);
    // Going through unsigned char stops sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
    UniChar u = static_cast<unsigned char>(c);
    carbon::setParam(raw, kEventParamKeyUnicodes, typeUnicodeText, u);

    EventRef text = carbon::makeEvent(kEventClassTextInput, kEventTextInputUnicodeForKeyEvent);
    carbon::setParam(text, kEventParamTextInputSendKeyboardEvent, typeEventRef, raw);
    carbon::setParam(text, kEventParamTextInputSendText, typeUnicodeText, u);
    OSStatus r = SendEventToEventTarget(text, &w->target);
    ReleaseEvent(text);
    if (r != noErr) {
        // Focus is read after the text event, so a focus change made by its handler counts here.
        EventTargetRef target = w->focus ? &w->focus->target : &w->target;
        r = SendEventToEventTarget(raw, target);
    }
    // Held until now because the raw event may be sent after the text event is released.
    ReleaseEvent(raw);
    carbon::input().modifiers = 0;
    carbon::pumpDraws();
    return r;
}

// Each byte that has a key is a complete keyDown, with its draws pumped before the next one. Bytes
// without a key send nothing.
void typeText(WindowRef w, const std::string& text) {
    for (char c : text) {
        uint16_t code;
        UInt32 mods;
        if (carbon::keyForCharacter(c, code, mods)) keyDown(w, code, mods);
    }
}

bool keyCodeFor(char c, uint16_t& macKeyCode, UInt32& mods) { return carbon::keyForCharacter(c, macKeyCode, mods); }

void advanceMs(double ms) {
    // The fake clock starts at the current reading, so time does not jump for timers that compare
    // against it. It stays installed after the call.
    if (!clockIsFake()) useFakeClock(clockSeconds());
    RunCurrentEventLoop(ms / 1000.0);
}

void pumpDraws() { carbon::pumpDraws(); }

bool screenshot(WindowRef w, const std::string& pngPath) {
    Surface s = windowSurface(w);
    if (!s.pixels || s.width <= 0 || s.height <= 0) return false;
    FILE* f = std::fopen(pngPath.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    // Declared before setjmp, so a libpng error that jumps back does not skip its destructor.
    std::vector<uint8_t> row(static_cast<size_t>(s.width) * 3);
    // libpng reports errors by jumping back here with a nonzero value, which skips the block and
    // goes on to the cleanup.
    if (png && info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, f);
        png_set_IHDR(png, info, static_cast<png_uint_32>(s.width), static_cast<png_uint_32>(s.height), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < s.height; ++y) {
            const uint8_t* src = s.pixels + static_cast<size_t>(y) * s.rowBytes;
            for (int x = 0; x < s.width; ++x) {  // BGRA to RGB; alpha dropped (opaque)
                // Bytes 10 20 30 255 in the surface are written as 30 20 10.
                row[x * 3 + 0] = src[x * 4 + 2];
                row[x * 3 + 1] = src[x * 4 + 1];
                row[x * 3 + 2] = src[x * 4 + 0];
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        // Set after the last libpng call that can jump, so an error leaves it false.
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    // The file is closed even after an error, and a failed final flush also makes the result
    // false. A partly written file stays on disk.
    return std::fclose(f) == 0 && ok;
}

void answerMenu(const std::vector<int>& path) { script().menus.push_back(path); }
void answerAlert(int button) { script().alerts.push_back(button); }
void answerDialog(const std::string& path) { script().dialogs.push_back({path, false}); }
void answerDialogCancel() { script().dialogs.push_back({std::string(), true}); }

// Returns a copy made under the lock, so the caller can read it while other threads add lines.
std::vector<std::string> log() {
    std::lock_guard<std::mutex> g(script().logLock);
    return script().log;
}
void clearLog() {
    std::lock_guard<std::mutex> g(script().logLock);
    script().log.clear();
}
void addLog(const std::string& line) {
    std::lock_guard<std::mutex> g(script().logLock);
    script().log.push_back(line);
}

void reset() {
    Script& s = script();
    s.menus.clear();
    s.alerts.clear();
    s.dialogs.clear();
    // clearLog takes logLock itself, so reset must not hold it: std::mutex cannot be locked twice
    // by one thread.
    clearLog();
}

// False means no answer was queued and leaves path unchanged. True with an empty path is a real
// answer: dismiss the menu.
bool nextMenuAnswer(std::vector<int>& path) {
    Script& s = script();
    if (s.menus.empty()) return false;
    path = s.menus.front();
    s.menus.pop_front();
    return true;
}

bool nextAlertAnswer(int& button) {
    Script& s = script();
    if (s.alerts.empty()) return false;
    button = s.alerts.front();
    s.alerts.pop_front();
    return true;
}

// An answer is used up once taken. Check cancelled before path, since a cancel carries an empty
// path.
bool nextDialogAnswer(std::string& path, bool& cancelled) {
    Script& s = script();
    if (s.dialogs.empty()) return false;
    path = s.dialogs.front().first;
    cancelled = s.dialogs.front().second;
    s.dialogs.pop_front();
    return true;
}

}  // namespace desktop

}  // namespace platform
