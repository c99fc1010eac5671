// The host side of editors, with plug-ins made here: a VST 2 effect whose editor is a plain
// Carbon pane, and an Audio Unit effect with its Carbon view component. Also the event-script
// parser.
#include <gtest/gtest.h>

#include <AudioToolbox/AudioToolboxStandIn.h>

#include <sstream>

#include "AUCarbonViewBase.h"
#include "AUEffectBase.h"
#include "audioeffectx.h"
#include "host/au/AuPlugin.h"
#include "host/lib/EditorHost.h"
#include "host/lib/EditorScript.h"
#include "host/vst2/Vst2Plugin.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"

using namespace host;
namespace desk = platform::desktop;

namespace {

// Everything here runs on the fake clock, from before the first timer is armed.
const bool kFakeClock = (platform::useFakeClock(0.0), true);

// Fills the pane with one colour on every draw.
OSStatus fillPane(EventHandlerCallRef, EventRef event, void* colour) {
    // The draw event carries the context to paint into; only that parameter is asked for, so its
    // actual type and size are passed as null.
    CGContextRef context = nullptr;
    GetEventParameter(event, kEventParamCGContextRef, typeCGContextRef, nullptr, sizeof context, nullptr,
                      &context);
    // A context with no reachable pixels leaves the event unhandled, so the toolbox may pass it on
    // instead of taking the pane as drawn.
    platform::ContextTarget t;
    if (!platform::contextTarget(context, t)) return eventNotHandledErr;
    // The user data is a pointer, not the colour itself, so it is read again on each draw and must
    // still be valid then.
    const uint32_t c = *static_cast<uint32_t*>(colour);
    // Loops over the clip rather than the pane's bounds, so nothing outside the area being redrawn
    // is touched. Each pixel is four bytes, and rowBytes, not width times four, leads from row to
    // row.
    for (int y = t.clipTop; y < t.clipBottom; ++y)
        for (int x = t.clipLeft; x < t.clipRight; ++x)
            std::memcpy(t.surface.pixels + size_t(y) * t.surface.rowBytes + size_t(x) * 4, &c, 4);
    return noErr;
}

// Makes a pane at the window's top left and hooks fillPane to its draw event. The handler keeps
// the colour pointer, so the colour must outlive the control; both callers pass a member of the
// object that makes the pane.
ControlRef makePane(WindowRef window, short w, short h, uint32_t* colour) {
    // A Carbon Rect lists top, left, bottom, right, so the height comes before the width.
    const Rect r = {0, 0, h, w};
    ControlRef pane = nullptr;
    CreateUserPaneControl(window, &r, 0, &pane);
    const EventTypeSpec draw = {kEventClassControl, kEventControlDraw};
    InstallEventHandler(GetControlEventTarget(pane), fillPane, 1, &draw, colour, nullptr);
    return pane;
}

// ---- a VST 2 effect with a pane editor ----

struct PaneEditorLog {
    // Opens and closes are compared after each session ends. They must be equal even when one
    // plug-in is opened several times.
    int opens = 0, closes = 0, idles = 0;
};
// Global because the host creates the effect through its entry function, and the tests get no
// pointer to the editor inside. The test that reads it resets it first.
PaneEditorLog gVstLog;

class PaneEditor : public AEffEditor {
public:
    // The ERect order is top, left, bottom, right: {0, 0, 90, 160} is 160 wide and 90 high, the
    // size the session must report.
    explicit PaneEditor(AudioEffect* e) : AEffEditor(e) { rect_ = {0, 0, 90, 160}; }
    // Hands out a pointer to the member, so the rectangle stays valid as long as the editor does,
    // before and after open.
    bool getRect(ERect** r) override {
        *r = &rect_;
        return true;
    }
    bool open(void* window) override {
        AEffEditor::open(window);
        ++gVstLog.opens;
        // The window arrives as an untyped pointer and is used as a WindowRef. The pane has the
        // same 160 by 90 as rect_, so the last pixel inside the rectangle can be checked for the
        // colour.
        pane_ = makePane(static_cast<WindowRef>(window), 160, 90, &colour_);
        return false;  // as many editors answer
    }
    // The pane is disposed before the base class closes, and the pointer is cleared, so the same
    // editor object can be opened again with a new pane.
    void close() override {
        ++gVstLog.closes;
        DisposeControl(pane_);
        pane_ = nullptr;
        AEffEditor::close();
    }
    // Only counts. The test compares the count across a close to show that idling stops with the
    // session.
    void idle() override { ++gVstLog.idles; }

private:
    ERect rect_;
    ControlRef pane_ = nullptr;
    uint32_t colour_ = 0xFF2040C0;  // BGRA in memory: C0 40 20 FF
};

class PaneEffect : public AudioEffectX {
public:
    explicit PaneEffect(audioMasterCallback cb) : AudioEffectX(cb, 1, 1) {
        setNumInputs(2);
        setNumOutputs(2);
        canProcessReplacing(true);
        // Registering the editor is what makes the effect report one; NoEditorEffect leaves this
        // call out and is refused.
        setEditor(&editor_);
    }
    // editor_ is a member and is destroyed before the base destructor runs. Clearing the base's
    // pointer first keeps the base from deleting or using an object it does not own.
    ~PaneEffect() override { setEditor(nullptr); }
    // Copies both channels straight through, which relies on the two inputs and two outputs set in
    // the constructor.
    void processReplacing(float** in, float** out, VstInt32 n) override {
        for (int c = 0; c < 2; ++c)
            for (VstInt32 i = 0; i < n; ++i) out[c][i] = in[c][i];
    }

private:
    PaneEditor editor_{this};
};

// Only the AEffect leaves this function. Nothing here keeps the C++ object, so its lifetime is in
// the hands of whoever closes the effect.
AEffect* paneEffectMain(audioMasterCallback cb) { return (new PaneEffect(cb))->getAeffect(); }

class NoEditorEffect : public AudioEffectX {
public:
    explicit NoEditorEffect(audioMasterCallback cb) : AudioEffectX(cb, 1, 1) {
        setNumInputs(2);
        setNumOutputs(2);
    }
    void processReplacing(float**, float**, VstInt32) override {}
};
AEffect* noEditorMain(audioMasterCallback cb) { return (new NoEditorEffect(cb))->getAeffect(); }

// ---- an Audio Unit effect and its view ----

constexpr OSType kUnitSubtype = FourCharCodeOf("EdHt");
// The view and the unit are registered with the same subtype and maker and differ only in type.
// The description the unit hands out must match the view's registration, or the view cannot be
// found.
constexpr OSType kMaker = FourCharCodeOf("Test");

class ViewedUnit : public AUEffectBase {
public:
    explicit ViewedUnit(AudioComponentInstance ci) : AUEffectBase(ci) {
        // The elements must exist before Globals() can be used. One indexed parameter gives the
        // global scope parameter 0, which the view listens to and the test sets.
        CreateElements();
        Globals()->UseIndexedParameters(1);
    }
    // Tells the caller how many descriptions to make room for; GetUIComponentDescs must fill
    // exactly that many.
    int GetNumCustomUIComponents() override { return 1; }
    void GetUIComponentDescs(ComponentDescription* d) override {
        d[0] = {kAudioUnitCarbonViewComponentType, kUnitSubtype, kMaker, 0, 0};
    }
};

struct ViewLog {
    int made = 0, destroyed = 0, events = 0;
    // The -1 values cannot be mistaken for results: the test expects an origin of 0 and a
    // parameter value of 0.25, so an unset field shows up as a mismatch.
    Float32 x = -1, y = -1;
    AudioUnitParameterValue lastValue = -1;
};
ViewLog gViewLog;

class PaneView : public AUCarbonViewBase {
public:
    // Counts constructions, as the destructor counts the ends, so the test can tell that each view
    // is destroyed with its session.
    explicit PaneView(AudioUnitCarbonView v) : AUCarbonViewBase(v) { ++gViewLog.made; }
    ~PaneView() override { ++gViewLog.destroyed; }
    OSStatus CreateUI(Float32 x, Float32 y) override {
        gViewLog.x = x;
        gViewLog.y = y;
        // The pane starts at the window's origin and is then moved by the offset the host passed,
        // so it lands where the host wants the view.
        ControlRef inner = makePane(GetCarbonWindow(), 120, 70, &colour_);
        HIViewMoveBy(inner, x, y);
        // Embedding comes before SizeControlToFit, so that the fit takes in the pane. The
        // resulting 120 by 70 is the size the session reports.
        EmbedControl(inner);
        SizeControlToFit();
        // Subscribes to value changes of global parameter 0 of the unit being edited. Without
        // this, ParameterEvent would not hear of the change the test makes.
        AudioUnitEvent e{};
        e.mEventType = kAudioUnitEvent_ParameterValueChange;
        e.mArgument.mParameter = {GetEditAudioUnit(), 0, kAudioUnitScope_Global, 0};
        AddListenerEvent(e);
        return noErr;
    }
    // Reached through the listener when the event loop runs, not from within the call that changes
    // the parameter.
    void ParameterEvent(void*, const AudioUnitEvent&, AudioUnitParameterValue value) override {
        ++gViewLog.events;
        gViewLog.lastValue = value;
    }

private:
    uint32_t colour_ = 0xFF10E010;
};

template <class T>
ComponentResult entryOf(ComponentParameters* p, void* storage) {
    // The component entry signature has untyped storage; the cast gives it back the type that the
    // dispatcher for T works with.
    return ComponentEntryPoint<T>::Dispatch(p, static_cast<T*>(storage));
}

AudioComponent viewedUnit() {
    // The static's initialiser registers both components once, on the first call, and later calls
    // return the same unit. Only the unit is returned, since the view is found through the unit's
    // description of it.
    static AudioComponent unit = [] {
        const ComponentDescription unitDesc = {kAudioUnitType_Effect, kUnitSubtype, kMaker, 0, 0};
        const ComponentDescription viewDesc = {kAudioUnitCarbonViewComponentType, kUnitSubtype, kMaker, 0, 0};
        RegisterComponentEntry(&viewDesc, &entryOf<PaneView>, "Test: Pane view", 0x10000);
        return RegisterComponentEntry(&unitDesc, &entryOf<ViewedUnit>, "Test: Viewed", 0x10000);
    }();
    return unit;
}

// Reads one pixel as a 32-bit value in the same byte order fillPane writes, so it compares
// directly with the colour constants. The coordinates must lie inside the window, as nothing here
// checks them.
uint32_t pixel(WindowRef w, int x, int y) {
    platform::Surface s = platform::windowSurface(w);
    uint32_t p;
    std::memcpy(&p, s.pixels + size_t(y) * s.rowBytes + size_t(x) * 4, 4);
    return p;
}

}  // namespace

TEST(EditorHost, VstEditorOpensAtItsRectIdlesAndCloses) {
    gVstLog = {};
    vst2::Vst2Plugin plugin(&paneEffectMain, "PaneEffect");
    EXPECT_TRUE(pluginHasEditor(plugin));
    // One plug-in instance serves both rounds, so this also covers reopening an editor after a
    // close. The log runs on: after the second round opens and closes should both be 2.
    for (bool composited : {true, false}) {
        std::unique_ptr<EditorSession> editor = openEditor(plugin, composited);
        EXPECT_EQ(editor->width(), 160);
        EXPECT_EQ(editor->height(), 90);
        // Drawing and idling happen only as the fake clock moves, so time must pass before the
        // pixel or the counter is read.
        desk::advanceMs(100);
        // In a 160 by 90 window (159, 89) is the last pixel, so the colour there shows that the
        // pane fills the window to its corner.
        EXPECT_EQ(pixel(editor->window(), 159, 89), 0xFF2040C0u) << composited;
        EXPECT_GE(gVstLog.idles, 2) << "effEditIdle from the event loop";
        const int idles = gVstLog.idles;
        // Destroying the session is what closes the editor; the idle count is taken just before,
        // for the comparison below.
        editor.reset();
        EXPECT_EQ(gVstLog.closes, gVstLog.opens);
        desk::advanceMs(100);
        EXPECT_EQ(gVstLog.idles, idles) << "no idle after close";
    }
}

TEST(EditorHost, PluginWithoutEditorIsRefused) {
    vst2::Vst2Plugin plugin(&noEditorMain, "NoEditor");
    EXPECT_FALSE(pluginHasEditor(plugin));
    // Opening must throw as well as the query answering false, since a caller may skip the query.
    EXPECT_THROW(openEditor(plugin), NoEditorError);
}

TEST(EditorHost, AudioUnitViewIsCreatedIntoTheWindowAndSizesIt) {
    gViewLog = {};
    au::AuPlugin plugin(viewedUnit());
    EXPECT_TRUE(plugin.info().hasEditor);
    for (bool composited : {true, false}) {
        {
            std::unique_ptr<EditorSession> editor = openEditor(plugin, composited);
            // The log is not reset between rounds: the composited round makes view 1 and the other
            // makes view 2.
            EXPECT_EQ(gViewLog.made, composited ? 1 : 2);
            EXPECT_EQ(editor->width(), 120);
            EXPECT_EQ(editor->height(), 70);
            EXPECT_EQ(gViewLog.x, 0.0f);  // the pane sits at the content's origin either way
            desk::advanceMs(50);
            EXPECT_EQ(pixel(editor->window(), 119, 69), 0xFF10E010u);

            // A change made by someone else reaches the view's listener from the event loop.
            const AudioUnitParameter p = {plugin.unit(), 0, kAudioUnitScope_Global, 0};
            const int before = gViewLog.events;
            // The null listener means that no listener is left out as the source of the change.
            AUParameterSet(nullptr, nullptr, &p, 0.25f, 0);
            // Delivery is deferred: the count must not move until the clock does, and must then
            // grow by exactly one.
            EXPECT_EQ(gViewLog.events, before);
            desk::advanceMs(20);
            EXPECT_EQ(gViewLog.events, before + 1);
            // 0.25 has an exact binary form, so plain equality holds after the trip through the
            // listener.
            EXPECT_EQ(gViewLog.lastValue, 0.25f);
        }
        // Checked after the inner scope, because the view goes away with the session.
        EXPECT_EQ(gViewLog.destroyed, gViewLog.made);
    }
}

TEST(EditorScript, ParsesEveryVerb) {
    const std::string script =
        "# a comment\n"
        "wait 40\n"
        "down 10 20 right shift cmd double\n"
        "move 1 2\n drag 3.5 4\nup 5 6 # released\n"
        "wheel 7 8 -3 horizontal\n"
        "key tab shift\nkey A\nkey f12 ctrl alt\n"
        "text \"a \\\"b\\\" # c\"\n"
        "menu 2/3\nmenu 0\nalert 2\ndialog /tmp/x.fxp\ndialog cancel\n"
        "shot out.png\nparam 1\nhost\n";
    // The last two arguments are the window's width and height; coordinates are checked against
    // them while parsing.
    const auto a = parseEditorScript(script, "s.txt", 100, 50);
    ASSERT_EQ(a.size(), 18u);
    EXPECT_EQ(a[0].verb, EditorAction::Wait);
    EXPECT_EQ(a[0].ms, 40);
    EXPECT_EQ(a[0].line, 2);
    EXPECT_EQ(a[1].button, 2);
    EXPECT_EQ(a[1].mods, unsigned(shiftKey | cmdKey));
    EXPECT_EQ(a[1].clicks, 2);
    EXPECT_EQ(a[3].verb, EditorAction::Drag);
    EXPECT_EQ(a[3].x, 3.5);
    EXPECT_EQ(a[5].delta, -3);
    EXPECT_TRUE(a[5].horizontal);
    EXPECT_EQ(a[6].keyCode, 48);
    EXPECT_EQ(a[7].mods, unsigned(shiftKey));  // a capital needs Shift
    EXPECT_EQ(a[8].mods, unsigned(controlKey | optionKey));
    // Inside quotes a backslash escapes a quote, and # is plain text instead of the start of a
    // comment.
    EXPECT_EQ(a[9].text, "a \"b\" # c");
    EXPECT_EQ(a[10].path, (std::vector<int>{2, 3}));
    // A lone 0 parses to an empty path, while 2/3 gives one number per menu level.
    EXPECT_TRUE(a[11].path.empty());
    EXPECT_EQ(a[12].id, 2);
    EXPECT_FALSE(a[13].cancelled);
    EXPECT_TRUE(a[14].cancelled);
    EXPECT_EQ(a[15].text, "out.png");
    EXPECT_EQ(a[16].id, 1);
    EXPECT_EQ(a[17].verb, EditorAction::Host);
}

TEST(EditorScript, ErrorsNameTheLine) {
    // Each line breaks one rule, and says is a fragment its message must contain. With a 100 by 50
    // window, x runs from 0 to 99, so "move 100 10" is just outside. "wait 1e999" is too large for
    // a double and counts as a bad number.
    const struct {
        const char* line;
        const char* says;
    } cases[] = {
        {"jump 1 2", "unknown verb"},       {"down 1", "missing Y"},
        {"down x 2", "bad number"},         {"wait -5", "wait must be"},
        {"move 100 10", "outside the window"}, {"up 10 -1", "outside the window"},
        {"down 1 2 sideways", "unknown word"}, {"key nosuchkey", "unknown key"},
        {"text unquoted", "double quotes"}, {"text \"open", "closing quote"},
        {"menu 1/x", "bad number"},         {"menu 0/2", "count from 1"},
        {"alert 9", "bad number"},          {"wheel 1 1 2 sideways", "unknown word"},
        {"move 1 2 3", "unexpected"},       {"wait 1e999", "bad number"},
        {"host 1", "unexpected"},
    };
    for (const auto& c : cases) {
        try {
            // A good line and an empty one come first, so the bad line is the third and the
            // message must begin its position with "ev.txt:3: ". This shows that empty lines are
            // counted.
            parseEditorScript(std::string("wait 1\n\n") + c.line + "\n", "ev.txt", 100, 50);
            ADD_FAILURE() << "accepted " << c.line;
        } catch (const ScriptError& e) {
            EXPECT_NE(std::string(e.what()).find("ev.txt:3: "), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

TEST(EditorScript, ParamPrintsTheValueAndUnknownIdsNameTheLine) {
    vst2::Vst2Plugin plugin(&paneEffectMain, "PaneEffect");
    std::unique_ptr<EditorSession> editor = openEditor(plugin);
    std::ostringstream out;
    runEditorScript(parseEditorScript("param 0\n", "p", 160, 90), "p", *editor, plugin, out);
    // rfind with position 0 can match only at the start, so this is a prefix test; the value after
    // it is left open.
    EXPECT_EQ(out.str().rfind("param 0 = ", 0), 0u) << out.str();
    // The effect has one parameter, so id 5 does not exist. The parser sees only text and window
    // size, so this error can come only when the script runs against the plug-in.
    EXPECT_THROW(runEditorScript(parseEditorScript("wait 1\nparam 5\n", "p", 160, 90), "p", *editor, plugin, out),
                 ScriptError);
}
