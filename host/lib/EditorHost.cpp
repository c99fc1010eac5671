/*
 * Opens a plug-in's editor in a new desktop window and keeps both alive as one session object.
 * openEditor picks the session class from the plug-in's concrete type; its constructor opens the
 * editor and fits the window to it, and its destructor undoes that in reverse order. The base
 * class holds the window, but each derived class disposes of it, because the editor must be gone
 * first. Calls that may hang in plug-in code are wrapped in a CallMark so that a watchdog can name
 * them.
 */
#include "host/lib/EditorHost.h"

#include <AudioUnit/AudioUnit.h>

#include <algorithm>
#include <vector>

#include "host/au/AuPlugin.h"
#include "host/lib/CallWatch.h"
#include "host/vst2/Vst2Plugin.h"
#include "platform/Desktop.h"

namespace host {

namespace {

// Where editor windows appear on the desktop, and the size an Audio Unit view's window has until
// the view tells its own.
constexpr int kWindowX = 100;
constexpr int kWindowY = 80;
constexpr int kDefaultWidth = 400;
constexpr int kDefaultHeight = 300;
// How often a VST 2 editor gets its idle call (hosts send it 20 to 50 times a second).
constexpr double kVstIdleSeconds = 0.03;

WindowRef newWindow(int width, int height, bool composited) {
    // A size below 1 is raised to 1, so the desktop is never asked for an empty window.
    WindowRef w = platform::desktop::createWindow(kWindowX, kWindowY, std::max(1, width),
                                                  std::max(1, height), composited);
    if (!w) throw HostError("the desktop cannot make a window of " + std::to_string(width) + " x " +
                            std::to_string(height));
    return w;
}

// ---- VST 2 ----

class VstEditor : public EditorSession {
public:
    VstEditor(vst2::Vst2Plugin& plugin, bool composited) : plugin_(plugin) {
        // The mark covers the whole constructor, so both size queries, the window and the open
        // call count as one running call.
        const CallMark marked("editor open");
        int w = kDefaultWidth, h = kDefaultHeight;
        rect(w, h);
        window_ = newWindow(w, h, composited);
        // The answer is not a failure signal: many editors return 0 from a successful open.
        plugin_.dispatch(effEditOpen, 0, 0, window_);
        open_ = true;
        // Some editors know their size only once open.
        int w2 = w, h2 = h;
        // w2 and h2 start as the first answer and rect writes them only on success, so a failed
        // second query leaves the window alone.
        if (rect(w2, h2) && (w2 != w || h2 != h)) SizeWindow(window_, static_cast<short>(w2), static_cast<short>(h2), true);
        // The timer keeps a raw pointer to this object, which is why the destructor removes it
        // before anything else.
        InstallEventLoopTimer(GetMainEventLoop(), kVstIdleSeconds, kVstIdleSeconds, &VstEditor::idle,
                              this, &timer_);
    }
    ~VstEditor() override {
        // No idle call may arrive once the editor is closing, so the timer goes first, then the
        // editor, then the window it draws in.
        if (timer_) RemoveEventLoopTimer(timer_);
        if (open_) {
            const CallMark marked("editor close");
            plugin_.dispatch(effEditClose);
        }
        disposeWindow();
    }

private:
    // The editor's rectangle, when it gives a usable one.
    bool rect(int& w, int& h) {
        // Stays null when the plug-in does not fill it in, which counts as no answer.
        ERect* r = nullptr;
        plugin_.dispatch(effEditGetRect, 0, 0, &r);
        if (!r) return false;
        const int rw = r->right - r->left, rh = r->bottom - r->top;
        // An empty or inverted rectangle is refused before w and h are touched, so the caller's
        // defaults survive.
        if (rw <= 0 || rh <= 0) return false;
        w = rw;
        h = rh;
        return true;
    }
    static void idle(EventLoopTimerRef, void* self) {
        const CallMark marked("editor idle");
        static_cast<VstEditor*>(self)->plugin_.dispatch(effEditIdle);
    }

    vst2::Vst2Plugin& plugin_;
    EventLoopTimerRef timer_ = nullptr;
    bool open_ = false;
};

// ---- Audio Unit ----

// The first view component of the unit's list that is registered.
Component viewComponent(AudioUnit unit) {
    UInt32 size = 0;
    Boolean writable = false;
    // The first call asks only for the list's size in bytes; a list too short for one description
    // means there is no view.
    if (AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_GetUIComponentList, kAudioUnitScope_Global,
                                 0, &size, &writable) != noErr ||
        size < sizeof(ComponentDescription))
        return nullptr;
    std::vector<ComponentDescription> descs(size / sizeof(ComponentDescription));
    size = static_cast<UInt32>(descs.size() * sizeof(ComponentDescription));
    if (AudioUnitGetProperty(unit, kAudioUnitProperty_GetUIComponentList, kAudioUnitScope_Global, 0,
                             descs.data(), &size) != noErr)
        return nullptr;
    // The second call may return fewer bytes than announced, so the list is cut to what was really
    // written.
    descs.resize(size / sizeof(ComponentDescription));
    for (const ComponentDescription& d : descs) {
        // The list may name other kinds of view; only Carbon views can be created into this
        // window.
        if (d.componentType != kAudioUnitCarbonViewComponentType) continue;
        if (Component c = FindNextComponent(nullptr, &d)) return c;
    }
    return nullptr;
}

class AuEditor : public EditorSession {
public:
    AuEditor(au::AuPlugin& plugin, bool composited) {
        const CallMark marked("editor open");
        Component component = viewComponent(plugin.unit());
        if (!component) throw NoEditorError("the Audio Unit names no view component that is registered");
        OSErr opened = OpenAComponent(component, &view_);
        if (opened != noErr || !view_)
            throw HostError("the Audio Unit's view does not open (error " + std::to_string(opened) + ")");
        window_ = newWindow(kDefaultWidth, kDefaultHeight, composited);
        ControlRef root = nullptr;
        GetRootControl(window_, &root);
        const Float32Point location = {0, 0};
        const Float32Point size = {static_cast<Float32>(kDefaultWidth), static_cast<Float32>(kDefaultHeight)};
        ControlRef pane = nullptr;
        const OSStatus created =
            AudioUnitCarbonViewCreate(view_, plugin.unit(), window_, root, &location, &size, &pane);
        if (created != noErr || !pane) {
            // A destructor does not run for an object whose constructor throws, so the view and
            // window are released by hand here.
            close();
            throw HostError("the Audio Unit's view refused to open (error " + std::to_string(created) + ")");
        }
        // The window takes the size of the pane the view made.
        HIRect frame;
        // SizeWindow takes shorts, so a pane 40000 wide is held to 32767 instead of wrapping to a
        // negative width. A pane under one pixel leaves the default size.
        if (HIViewGetFrame(pane, &frame) == noErr && frame.size.width >= 1 && frame.size.height >= 1)
            SizeWindow(window_, static_cast<short>(std::min(32767.0, frame.size.width)),
                       static_cast<short>(std::min(32767.0, frame.size.height)), true);
    }
    ~AuEditor() override { close(); }

private:
    // The view is closed before the window that holds its pane. Both pointers are nulled, so
    // calling this again does nothing.
    void close() {
        const CallMark marked("editor close");
        if (view_) CloseComponent(view_);
        view_ = nullptr;
        disposeWindow();
    }
    AudioUnitCarbonView view_ = nullptr;
};

}  // namespace

int EditorSession::width() const {
    Rect r{};
    // The content region leaves out the title bar and frame. Without a window, or when the bounds
    // cannot be read, the answer is 0.
    return window_ && GetWindowBounds(window_, kWindowContentRgn, &r) == noErr ? r.right - r.left : 0;
}

int EditorSession::height() const {
    Rect r{};
    return window_ && GetWindowBounds(window_, kWindowContentRgn, &r) == noErr ? r.bottom - r.top : 0;
}

void EditorSession::disposeWindow() {
    if (window_) DisposeWindow(window_);
    window_ = nullptr;
}

bool pluginHasEditor(Plugin& plugin) { return plugin.info().hasEditor; }

std::unique_ptr<EditorSession> openEditor(Plugin& plugin, bool composited) {
    if (!pluginHasEditor(plugin)) throw NoEditorError("the plug-in has no editor");
    // The interface is told from the object's real type, since each session needs calls that the
    // common Plugin class does not offer.
    if (auto* vst = dynamic_cast<vst2::Vst2Plugin*>(&plugin))
        return std::make_unique<VstEditor>(*vst, composited);
    if (auto* unit = dynamic_cast<au::AuPlugin*>(&plugin))
        return std::make_unique<AuEditor>(*unit, composited);
    throw HostError("editors of this interface cannot be opened");
}

}  // namespace host
