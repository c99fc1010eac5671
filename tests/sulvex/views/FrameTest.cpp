// The frame in desktop windows: drawing through the control's draw event, the answers of its
// Carbon handlers to mouse, wheel, key, text-input and focus events, focus and modal routing,
// size and teardown.
#include "FrameFixture.h"
#include "RecordingView.h"

#include "sulvex/gui/toolkit/CViewContainer.h"

#include <gtest/gtest.h>

#include <cstring>

using Tenro::CPoint;
using Tenro::CRect;
using Tenro::CView;
using views_test::RecordingFrame;
using views_test::RecordingView;
namespace desk = platform::desktop;

namespace {

// Records buttons and keys, wants focus when asked to.
struct Probe : RecordingView
{
    // Tab stops only at views that want the focus, so the last argument decides whether a probe
    // takes part in the focus order.
    Probe(const CRect& r, std::vector<std::string>* log, const char* name, bool focus = false)
        : RecordingView(r, {255, 0, 0, 255}, log, name)
    {
        setWantsFocus(focus);
    }
    long onMouseDown(CPoint& where, const long& b) override
    {
        downButtons = b;
        return RecordingView::onMouseDown(where, b);
    }
    // Notes the move and answers 1 without asking the base class, unlike onMouseDown, which keeps
    // the button bits and then lets the base class log and answer.
    long onMouseMoved(CPoint& where, const long& b) override
    {
        moveButtons = b;
        lastPoint = where;
        note("moved");
        return 1;
    }
    // Keeps a copy of the key for later checks. keyAnswer decides what happens next: 1 takes the
    // key, -1 leaves it to the frame, which can then use Tab to move the focus.
    long onKeyDown(Tenro::VstKeyCode& k) override
    {
        key = k;
        note("key");
        return keyAnswer;
    }
    void looseFocus() override { note("looseFocus"); }
    // Draws and invalidations follow every event here; the tests look at the events.
    void draw(Tenro::CDrawContext*) override { setDirty(false); }
    // Goes straight to CView, past the override in RecordingView, so that invalidations stay out
    // of the log.
    void invalidRect(CRect rect) override { CView::invalidRect(rect); }
    long downButtons = 0, moveButtons = 0, keyAnswer = 1;
    Tenro::VstKeyCode key;
};

// Reads one pixel of the window's surface in window coordinates, so a control's offset has to be
// added by the caller. Rows are rowBytes apart, which may be more than the visible width.
uint32_t pixel(WindowRef w, int x, int y)
{
    platform::Surface s = platform::windowSurface(w);
    uint32_t p;
    std::memcpy(&p, s.pixels + size_t(y) * s.rowBytes + size_t(x) * 4, 4);
    return p;
}

// Read as a little-endian number, the alpha byte comes out on top; opaque blue is 0xFF0000FF in
// the same order.
constexpr uint32_t kRedBGRA = 0xFFFF0000; // memory B G R A = 00 00 FF FF

} // namespace

TEST(CFrameTest, DrawEventsPaintTheFrameWhereItsControlIs)
{
    for (bool composited : {true, false}) {
        SCOPED_TRACE(composited ? "composited" : "not composited");
        RecordingFrame frame(CRect(0, 0, 60, 40), composited);
        frame.setBackgroundColor({0, 0, 255, 255});
        frame.addView(new RecordingView(CRect(10, 10, 30, 20)));
        SizeWindow(frame.window, 80, 70, true);
        // The frame now covers x 10 to 70 and y 20 to 60 of the 80 by 70 window. Its point (15,
        // 15), inside the red view, shows at (25, 35), and (75, 65) lies beyond it.
        HIViewMoveBy(frame.getPlatformControl(), 10, 20); // as the Audio Unit view places it
        frame.invalid();
        desk::pumpDraws();
        EXPECT_EQ(pixel(frame.window, 10 + 15, 20 + 15), kRedBGRA);
        EXPECT_EQ(pixel(frame.window, 10 + 5, 20 + 5), 0xFF0000FFu); // blue background
        EXPECT_EQ(pixel(frame.window, 75, 65), 0u) << "outside the control";
        EXPECT_FALSE(frame.isFirstDraw());

        // Without a region the whole frame is drawn.
        std::memset(platform::windowSurface(frame.window).pixels, 0, 80 * 70 * 4);
        // This draw event is made by hand and carries no region parameter. The surface was zeroed
        // first, so the colours found below can come only from this event.
        EventRef e = nullptr;
        CreateEvent(nullptr, kEventClassControl, kEventControlDraw, 0, 0, &e);
        SendEventToEventTarget(e, GetControlEventTarget(frame.getPlatformControl()));
        ReleaseEvent(e);
        EXPECT_EQ(pixel(frame.window, 10 + 15, 20 + 15), kRedBGRA);
        // The last pixel of the 60 by 40 frame, to show that the drawing reaches its far corner.
        EXPECT_EQ(pixel(frame.window, 10 + 59, 20 + 39), 0xFF0000FFu);
    }
}

TEST(CFrameTest, MouseEventsReachViewsOnlyOverTheFrame)
{
    // Declared before the frame and so destroyed after it, because the probes keep a pointer to
    // the log until the frame lets them go.
    std::vector<std::string> log;
    RecordingFrame frame(CRect(0, 0, 100, 100));
    auto* probe = new Probe(CRect(0, 0, 50, 50), &log, "p");
    frame.addView(probe);
    SizeWindow(frame.window, 200, 100, true);
    // A control of the host's own beside the frame.
    const Rect hostRect = {0, 120, 100, 200};
    ControlRef host = nullptr;
    CreateUserPaneControl(frame.window, &hostRect, 0, &host);

    // kind is 1 for a press, 2 for a release and 3 for a drag, all at y = 10. x = 150 lies over
    // the host's control, which covers 120 to 200, and x = 20 over the probe.
    struct Step { const char* what; int kind; double x; int clicks; OSStatus answer; const char* logged; };
    const Step steps[] = {
        {"down over the host control", 1, 150, 1, eventNotHandledErr, nullptr},
        {"up there without a held view", 2, 150, 1, eventNotHandledErr, nullptr},
        {"down over a view", 1, 20, 1, noErr, "p:down"},
        {"drag out over the host control", 3, 150, 1, noErr, "p:moved"},
        {"up there ends the drag", 2, 150, 1, noErr, "p:up"},
        {"double click", 1, 20, 2, noErr, "p:down"},
        {"double click's up", 2, 20, 2, noErr, "p:up"},
    };
    // The steps build on each other: the press on the view makes it the held one, so the drag and
    // the release reach it even at x = 150. The same release without a held view is not handled.
    for (const Step& s : steps) {
        log.clear();
        OSStatus r = s.kind == 1   ? desk::mouseDown(frame.window, s.x, 10, 1, 0, s.clicks)
                     : s.kind == 2 ? desk::mouseUp(frame.window, s.x, 10)
                                   : desk::mouseDrag(frame.window, s.x, 10);
        EXPECT_EQ(r, s.answer) << s.what;
        if (s.logged)
            EXPECT_EQ(log, std::vector<std::string>{s.logged}) << s.what;
        else
            EXPECT_TRUE(log.empty()) << s.what;
    }
    // The double click was the last press in the table, and a release does not change downButtons.
    EXPECT_EQ(probe->downButtons, Tenro::kLButton | Tenro::kDoubleClick) << "double-click bit on the down";

    // Moves while the window is inactive are not taken; while active, a view under the pointer is
    // entered.
    ActivateWindow(frame.window, false);
    // The window has to be activated again before the next check, since the same move is refused
    // or taken by that state alone.
    EXPECT_EQ(desk::mouseMove(frame.window, 30, 30), eventNotHandledErr);
    ActivateWindow(frame.window, true);
    EXPECT_EQ(desk::mouseMove(frame.window, 30, 30), noErr);
    EXPECT_EQ(probe->lastPoint, CPoint(30, 30));

    // Buttons and modifiers of a right click with Shift and Option.
    desk::mouseDown(frame.window, 5, 5, 2, shiftKey | optionKey);
    EXPECT_EQ(probe->downButtons, Tenro::kRButton | Tenro::kShift | Tenro::kAlt);
    desk::mouseUp(frame.window, 5, 5);
}

// Tab past the last view of a nested container reaches the frame's next child, and Shift-Tab
// comes back into the container.
TEST(CFrameTest, TabLeavesANestedContainerForTheNextChild)
{
    std::vector<std::string> log;
    RecordingFrame frame(CRect(0, 0, 100, 100));
    auto* box = new Tenro::CViewContainer(CRect(0, 0, 50, 50), &frame);
    auto* inner = new Probe(CRect(0, 0, 10, 10), &log, "inner", true);
    // The view that wants the focus sits one level below the frame, so the search has to go down
    // into the box and also come out of it.
    box->addView(inner);
    auto* after = new Probe(CRect(60, 0, 70, 10), &log, "after", true);
    frame.addView(box);
    frame.addView(after);
    struct Step { bool reverse; CView* focus; };
    // Starts with no focus view. A step asks from the view the previous one reached, and moving on
    // from the last view ends with none.
    const Step steps[] = {{false, inner}, {false, after}, {true, inner}, {false, after}, {false, nullptr}};
    for (const Step& s : steps) {
        frame.advanceNextFocusView(frame.getFocusView(), s.reverse);
        EXPECT_EQ(frame.getFocusView(), s.focus);
    }
}

TEST(CFrameTest, KeysNeedFocusAndTabTravelsThroughTheViews)
{
    std::vector<std::string> log;
    RecordingFrame frame(CRect(0, 0, 100, 100));
    auto* a = new Probe(CRect(0, 0, 10, 10), &log, "a", true);
    // Does not want the focus, so Tab has to pass over it from a to b.
    auto* plain = new Probe(CRect(10, 0, 20, 10), &log, "plain");
    auto* b = new Probe(CRect(20, 0, 30, 10), &log, "b", true);
    frame.addView(a);
    frame.addView(plain);
    frame.addView(b);

    // Before the control holds the focus, keys are not taken.
    EXPECT_EQ(desk::keyDown(frame.window, 0 /* a */), eventNotHandledErr);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(frame.hasFocus());

    struct Step { uint16_t key; UInt32 mods; CView* focus; };
    // Tab into the window gives the control the focus and the first view that wants it; then
    // Tab moves on, Shift-Tab back, and Tab past the end clears it.
    const Step tabs[] = {{48, 0, a}, {48, 0, b}, {48, shiftKey, a}, {48, 0, b}, {48, 0, nullptr}};
    // The views must refuse the key here; if they took Tab, the focus would not move on.
    a->keyAnswer = b->keyAnswer = -1;
    for (const Step& s : tabs) {
        desk::keyDown(frame.window, s.key, s.mods);
        EXPECT_EQ(frame.getFocusView(), s.focus);
    }
    // Tab past the end cleared only the focus view. The control still holds the keyboard focus, so
    // the next Tab starts again at the first view.
    EXPECT_TRUE(frame.hasFocus());

    desk::keyDown(frame.window, 48);
    ASSERT_EQ(frame.getFocusView(), a);
    // From here on the view takes its keys, so keyDown answers noErr and the log shows one entry
    // for each press.
    a->keyAnswer = 1;
    // mac and mods go into the event; character, virt and modifier are what the view must receive.
    // A plain key fills character and leaves virt 0, a special key does the opposite. Shift
    // arrives as 1, Option as 2, and Command with Control as 12.
    struct Key { uint16_t mac; UInt32 mods; int character; int virt; int modifier; };
    const Key keys[] = {
        {0, 0, 'a', 0, 0},            // a plain character
        {0, shiftKey, 'A', 0, 1},     // upper-cased with Shift
        {123, 0, 0, 11, 0},           // left arrow: a VST key, character 0
        {36, cmdKey | controlKey, 0, 4, 8 | 4},
        {122, optionKey, 0, 40, 2},   // F1
    };
    for (const Key& k : keys) {
        log.clear();
        EXPECT_EQ(desk::keyDown(frame.window, k.mac, k.mods), noErr);
        EXPECT_EQ(log, std::vector<std::string>{"a:key"});
        EXPECT_EQ(a->key.character, k.character) << k.mac;
        EXPECT_EQ(a->key.virt, k.virt) << k.mac;
        EXPECT_EQ(a->key.modifier, k.modifier) << k.mac;
    }

    // A click makes the focus view lose the focus before the click is routed.
    log.clear();
    desk::mouseDown(frame.window, 15, 5);
    desk::mouseUp(frame.window, 15, 5);
    // Stops the test before log[0] and log[1] are read if fewer entries arrived.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "a:looseFocus");
    EXPECT_EQ(log[1], "plain:down");
}

TEST(CFrameTest, TextInputRefusesTabAndPassesOtherKeys)
{
    RecordingFrame frame(CRect(0, 0, 50, 50));
    for (auto [code, answer] : {std::pair<UInt32, OSStatus>{48, eventNotHandledErr}, {0, eventPassToNextTargetErr},
                                {36, eventPassToNextTargetErr}}) {
        // A text-input event carries the raw key event as a parameter, and the key code is set
        // only in the inner one, so the frame's handler has to unpack it to recognise Tab.
        EventRef raw = nullptr, text = nullptr;
        CreateEvent(nullptr, kEventClassKeyboard, kEventRawKeyDown, 0, 0, &raw);
        SetEventParameter(raw, kEventParamKeyCode, typeUInt32, sizeof code, &code);
        CreateEvent(nullptr, kEventClassTextInput, kEventTextInputUnicodeForKeyEvent, 0, 0, &text);
        SetEventParameter(text, kEventParamTextInputSendKeyboardEvent, typeEventRef, sizeof raw, &raw);
        // Sent to the window's target, not the control's. Code 48 is Tab and is refused outright,
        // while the other keys are passed on to the next target.
        EXPECT_EQ(SendEventToEventTarget(text, GetWindowEventTarget(frame.window)), answer) << code;
        ReleaseEvent(text);
        ReleaseEvent(raw);
    }
}

TEST(CFrameTest, FocusEventsAnswerNothingWhileFocusChangesAreBlocked)
{
    RecordingFrame frame(CRect(0, 0, 50, 50));
    frame.addView(new Probe(CRect(0, 0, 10, 10), nullptr, "a", true));
    ControlRef control = frame.getPlatformControl();
    // Sends a control focus event with the given part and reads the same parameter back
    // afterwards, because the handler reports the resulting part by overwriting it.
    auto focusEvent = [&](UInt32 kind, ControlPartCode part, ControlPartCode* out) {
        EventRef e = nullptr;
        CreateEvent(nullptr, kEventClassControl, kind, 0, 0, &e);
        SetEventParameter(e, kEventParamControlPart, typeControlPartCode, sizeof part, &part);
        const OSStatus r = SendEventToEventTarget(e, GetControlEventTarget(control));
        GetEventParameter(e, kEventParamControlPart, typeControlPartCode, nullptr, sizeof *out, nullptr, out);
        ReleaseEvent(e);
        return r;
    };
    ControlPartCode part = 0;
    // A global that outlives this test, so it has to be set back to true. Only EXPECT checks stand
    // in between, and these do not leave the function when they fail.
    Tenro::hiToolboxAllowFocusChange = false;
    EXPECT_EQ(focusEvent(kEventControlSetFocusPart, kControlFocusNextPart, &part), eventNotHandledErr);
    EXPECT_EQ(focusEvent(kEventControlGetFocusPart, 0, &part), eventNotHandledErr);
    Tenro::hiToolboxAllowFocusChange = true;
    EXPECT_EQ(focusEvent(kEventControlSetFocusPart, kControlFocusNextPart, &part), noErr);
    // The part reported while a view inside the frame has the focus; asking with GetFocusPart
    // gives the same number.
    EXPECT_EQ(part, 127);
    EXPECT_EQ(focusEvent(kEventControlGetFocusPart, 0, &part), noErr);
    EXPECT_EQ(part, 127);
    EXPECT_EQ(focusEvent(kEventControlSetFocusPart, kControlFocusNoPart, &part), noErr);
    EXPECT_FALSE(frame.hasFocus());
}

TEST(CFrameTest, WheelReachesTheChildAsAPlainDistance)
{
    RecordingFrame frame(CRect(0, 0, 50, 50));
    auto* v = new RecordingView(CRect(0, 0, 50, 50));
    frame.addView(v);
    for (int axis : {kEventMouseWheelAxisX, kEventMouseWheelAxisY}) {
        // Reset for each axis, so that the second pass cannot succeed on the first one's value.
        v->wheel = 0;
        EXPECT_EQ(desk::wheel(frame.window, 10, 10, axis, -3), noErr);
        EXPECT_EQ(v->wheel, -3.0f) << axis;
    }
    // After a wheel event the view under the pointer is also the frame's mouse-down view.
    EXPECT_EQ(frame.getMouseDownView(), v);
}

TEST(CFrameTest, ModalViewTakesClicksAndKeysFirst)
{
    std::vector<std::string> log;
    RecordingFrame frame(CRect(0, 0, 100, 100));
    auto* under = new Probe(CRect(0, 0, 100, 100), &log, "under");
    auto* modal = new Probe(CRect(40, 40, 60, 60), &log, "modal");
    frame.addView(under);
    // The modal view is handed to the frame without addView, and it covers only the middle of the
    // view below it.
    EXPECT_TRUE(frame.setModalView(modal));
    auto* second = new Probe(CRect(0, 0, 1, 1), &log, "second");
    EXPECT_FALSE(frame.setModalView(second)) << "one at a time";
    // The frame refused this view and did not take it over, so the test gives up its own
    // reference.
    second->forget();
    CPoint outside(10, 10), inside(50, 50);
    // The point (10, 10) lies over the view below but outside the modal one. The click is refused
    // instead of falling through, so the log holds only the click at (50, 50).
    EXPECT_EQ(frame.onMouseDown(outside, Tenro::kLButton), Tenro::kMouseEventNotHandled);
    EXPECT_EQ(frame.onMouseDown(inside, Tenro::kLButton), Tenro::kMouseEventHandled);
    EXPECT_EQ(log, (std::vector<std::string>{"modal:down"}));
    Tenro::VstKeyCode key;
    log.clear();
    // No view was given the focus, yet the key arrives: the modal view comes first, and its answer
    // of 1 is what the frame returns.
    EXPECT_EQ(frame.onKeyDown(key), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"modal:key"}));
    EXPECT_TRUE(frame.setModalView(nullptr));
    EXPECT_EQ(frame.getModalView(), nullptr);
    modal->forget(); // removed without forget: the caller's reference
}

TEST(CFrameTest, SizeAndPosition)
{
    for (bool composited : {true, false}) {
        RecordingFrame frame(CRect(0, 0, 60, 40), composited);
        EXPECT_FALSE(frame.setSize(60, 40)) << "the size it has";
        EXPECT_TRUE(frame.setSize(90, 50));
        CRect size;
        EXPECT_TRUE(frame.getSize(size));
        EXPECT_EQ(size, CRect(0, 0, 90, 50));
        // The drawing buffer has to follow the size, or the enlarged frame would have no pixels
        // for its new area.
        EXPECT_EQ(frame.getPixelMap()->width(), 90u) << "a new offscreen for the new size";
        Rect bounds;
        GetWindowBounds(frame.window, kWindowContentRgn, &bounds);
        EXPECT_EQ(bounds.right - bounds.left, composited ? 60 : 90) << "only a plain window grows";
        double x = 0, y = 0;
        EXPECT_TRUE(frame.setPosition(5, 7));
        EXPECT_TRUE(frame.getPosition(x, y));
        // setPosition works inside the window, whereas getPosition adds the window's own place on
        // the desktop, which the fixture sets to (40, 30).
        EXPECT_EQ(x, 40 + 5);
        EXPECT_EQ(y, 30 + 7);
    }
}

TEST(CFrameTest, TeardownTakesTheControlOutOfEitherWindow)
{
    for (bool composited : {true, false}) {
        views_test::FrameWindow host(CRect(0, 0, 50, 50), composited);
        // Uses a plain CFrame on a separate window, so that the frame can be deleted while the
        // window lives on and can be examined.
        auto* frame = new Tenro::CFrame(CRect(0, 0, 50, 50), host.window, &host.editor);
        frame->addView(new RecordingView(CRect(0, 0, 5, 5)));
        ControlRef root = nullptr;
        GetRootControl(host.window, &root);
        // The count of controls under the window's root goes from 1 to 0, which shows that the
        // frame's control left with it.
        UInt16 children = 0;
        CountSubControls(root, &children);
        EXPECT_EQ(children, 1);
        delete frame;
        CountSubControls(root, &children);
        EXPECT_EQ(children, 0);
        // The window's handlers went with the frame: events into it reach nothing.
        EXPECT_EQ(desk::mouseDown(host.window, 5, 5), eventNotHandledErr);
        EXPECT_EQ(desk::keyDown(host.window, 0), eventNotHandledErr);
    }
}

TEST(CFrameTest, DragEnterShowsNotAllowedAndLeaveRestoresTheArrow)
{
    RecordingFrame frame(CRect(0, 0, 50, 50));
    DragRef drag = reinterpret_cast<DragRef>(&frame); // any non-null reference: nothing reads it
    desk::clearLog();
    // Set after the log was cleared, so it is the first entry below and the drag starts from a
    // cursor that is neither the arrow nor the not-allowed sign.
    SetThemeCursor(kThemeIBeamCursor);
    for (UInt32 kind : {kEventControlDragEnter, kEventControlDragWithin, kEventControlDragLeave,
                        kEventControlDragEnter, kEventControlDragReceive}) {
        EventRef e = nullptr;
        CreateEvent(nullptr, kEventClassControl, kind, 0, 0, &e);
        SetEventParameter(e, kEventParamDragRef, typeDragRef, sizeof drag, &drag);
        EXPECT_EQ(SendEventToEventTarget(e, GetControlEventTarget(frame.getPlatformControl())), noErr);
        ReleaseEvent(e);
    }
    // Cursor 4 is the I-beam, 18 not allowed and 0 the arrow. Five events add only four entries,
    // because moving within the control sets no cursor again; receiving a drop restores the arrow
    // just as leaving does.
    EXPECT_EQ(desk::log(), (std::vector<std::string>{"cursor 4", "cursor 18", "cursor 0", "cursor 18",
                                                      "cursor 0"}));
}

TEST(CFrameTest, ItsContextsDrawIntoTheFrameOffscreenAndReadTheMouseInFrameCoordinates)
{
    RecordingFrame frame(CRect(0, 0, 60, 40), true);
    SizeWindow(frame.window, 100, 100, true);
    HIViewMoveBy(frame.getPlatformControl(), 20, 30);
    Tenro::CDrawContext* context = frame.createDrawContext();
    EXPECT_EQ(context->getAGGRenderer(), frame.getCanvas());
    // The canvas stays the frame's property; the context only borrows it and must not delete it
    // when it goes.
    EXPECT_FALSE(context->ownsRenderer());
    EXPECT_EQ(context->getClipRect(), CRect(0, 0, 60, 40));
    EXPECT_EQ(context->getScreenOffset(), CPoint(20, 30));
    context->setFillColor({255, 0, 0, 255});
    context->drawRect(CRect(0, 0, 10, 10), Tenro::kDrawFilled);
    uint32_t first;
    // Pixel (5, 5) of the offscreen buffer: 5 rows of 60 pixels plus 5, at 4 bytes each. The
    // control's offset plays no part here, as the buffer starts at the frame's own corner.
    std::memcpy(&first, frame.getPixelMap()->buf() + 4 * (5 * 60 + 5), 4);
    EXPECT_EQ(first, kRedBGRA);
    // The window point (25, 37) less the control's offset of (20, 30) gives (5, 7), and context
    // and frame have to agree on it.
    desk::mouseMove(frame.window, 25, 37);
    CPoint where;
    context->getMouseLocation(where);
    EXPECT_EQ(where, CPoint(5, 7));
    frame.getCurrentMouseLocation(where);
    EXPECT_EQ(where, CPoint(5, 7));
    // createDrawContext hands its reference to the caller, who gives it up while the frame and the
    // borrowed canvas still exist.
    context->forget();
}
