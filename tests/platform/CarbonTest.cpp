/*
 * Runs windows, controls, events, timers, menus and key translation through the Carbon calls, with
 * platform::desktop playing the user: it clicks, types, answers menus and alerts, moves time on
 * and pumps drawing. Handlers reach a test's local state through their data pointer, so those
 * locals must outlive the handler's last call. The desktop's queued answers and its log outlast a
 * single call, so the menu test resets them at both ends. Answers are queued before the call that
 * waits for them, and drawing is checked only after a pump.
 */
#include <gtest/gtest.h>

#include <Carbon/Carbon.h>

#include "platform/Clock.h"
#include "platform/Desktop.h"

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Scoped switch to a clock that starts at 0, so tests can expect absolute tick counts. The
// destructor restores the real clock even when a failed ASSERT leaves the test early.
struct FakeClock {
    FakeClock() { platform::useFakeClock(0.0); }
    ~FakeClock() { platform::useRealClock(); }
};

// A user pane that paints its region red and records the mouse events its window sends it.
struct Pane {
    // Filled in by CreateUserPaneControl. windowMouse reads it to find the window and convert
    // points, so it must be set before that handler can run.
    ControlRef control = nullptr;
    int draws = 0;
    std::vector<Rect> drawn;
    struct Mouse {
        UInt32 kind;
        // The position after conversion to the pane's own coordinates, not the window's.
        HIPoint local;
        EventMouseButton button;
        UInt32 mods;
        UInt32 clicks;
    };
    std::vector<Mouse> mice;
};

// Writes straight into the surface memory behind the event's CGContext instead of drawing through
// it. The region says what to paint, and the context target gives the pixels, origin and clip.
OSStatus paneDraw(EventHandlerCallRef, EventRef e, void* data) {
    auto* pane = static_cast<Pane*>(data);
    ++pane->draws;
    RgnHandle rgn = nullptr;
    CGContextRef ctx = nullptr;
    EXPECT_EQ(GetEventParameter(e, kEventParamRgnHandle, typeQDRgnHandle, nullptr, sizeof rgn, nullptr, &rgn), noErr);
    EXPECT_EQ(GetEventParameter(e, kEventParamCGContextRef, typeCGContextRef, nullptr, sizeof ctx, nullptr, &ctx), noErr);
    platform::ContextTarget t;
    // The draw is already counted here, so draws can rise while drawn stays empty. That is why the
    // test checks both.
    if (!platform::contextTarget(ctx, t)) return eventNotHandledErr;
    // QDRegionToRects passes on a single refCon, so the two pointers travel as a pair. It may live
    // on the stack because the callbacks finish before the call returns.
    std::pair<Pane*, platform::ContextTarget*> state(pane, &t);
    QDRegionToRects(
        rgn, kQDParseRegionFromTopLeft,
        [](UInt16 msg, RgnHandle, const Rect* r, void* refCon) -> OSStatus {
            // The callback is also told of the start and end of the parse. Only the parse message
            // brings a rectangle to paint.
            if (msg != kQDRegionToRectsMsgParse) return noErr;
            auto* st = static_cast<std::pair<Pane*, platform::ContextTarget*>*>(refCon);
            st->first->drawn.push_back(*r);
            platform::ContextTarget& t = *st->second;
            // The origin turns region coordinates into surface pixels: with an origin of (30, 20),
            // local (5, 5) becomes (35, 25), the pixel the test reads. The clip is tested after
            // that shift, and its right and bottom edges are exclusive.
            for (int y = r->top + t.originY; y < r->bottom + t.originY; ++y)
                for (int x = r->left + t.originX; x < r->right + t.originX; ++x) {
                    if (x < t.clipLeft || x >= t.clipRight || y < t.clipTop || y >= t.clipBottom) continue;
                    uint8_t* p = t.surface.pixels + y * t.surface.rowBytes + x * 4;
                    p[0] = 0;    // B
                    p[1] = 0;    // G
                    p[2] = 255;  // R
                    p[3] = 0;    // alpha left at 0: screenshots force it opaque
                }
            return noErr;
        },
        &state);
    return noErr;
}

// Records the event and answers noErr, which ends the handler chain. The location arrives in
// window coordinates and is converted before it is stored.
OSStatus windowMouse(EventHandlerCallRef next, EventRef e, void* data) {
    auto* pane = static_cast<Pane*>(data);
    HIViewRef hit = nullptr;
    HIViewGetViewForMouseEvent(HIViewGetRoot(GetControlOwner(pane->control)), e, &hit);
    // Only a press is filtered by what it hits. Drags and releases are recorded wherever they
    // land, so a gesture that leaves the pane is still followed to its end.
    if (hit != pane->control && GetEventKind(e) == kEventMouseDown) return CallNextEventHandler(next, e);
    HIPoint p;
    GetEventParameter(e, kEventParamWindowMouseLocation, typeHIPoint, nullptr, sizeof p, nullptr, &p);
    HIPointConvert(&p, kHICoordSpaceWindow, GetControlOwner(pane->control), kHICoordSpaceView, pane->control);
    Pane::Mouse m{GetEventKind(e), p, 0, 0, 0};
    GetEventParameter(e, kEventParamMouseButton, typeMouseButton, nullptr, sizeof m.button, nullptr, &m.button);
    GetEventParameter(e, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof m.mods, nullptr, &m.mods);
    GetEventParameter(e, kEventParamClickCount, typeUInt32, nullptr, sizeof m.clicks, nullptr, &m.clicks);
    pane->mice.push_back(m);
    return noErr;
}

TEST(Carbon, UserPaneDrawsMouseEventsAndScreenshot) {
    // The last argument asks for a composited window, in which a view's draw region and points are
    // local to the view. NonCompositedWindowsUseWindowCoordinates passes false and expects window
    // coordinates instead.
    WindowRef w = platform::desktop::createWindow(100, 50, 200, 120, true);
    ASSERT_NE(w, nullptr);
    Pane pane;
    // Rect lists top, left, bottom, right, so this is 60 wide and 40 high.
    Rect r = {0, 0, 40, 60};
    ASSERT_EQ(CreateUserPaneControl(w, &r, kControlSupportsEmbedding, &pane.control), noErr);
    HIViewRef content = nullptr;
    ASSERT_EQ(HIViewFindByID(HIViewGetRoot(w), kHIViewWindowContentID, &content), noErr);
    ASSERT_EQ(HIViewAddSubview(content, pane.control), noErr);
    HIViewMoveBy(pane.control, 30, 20);  // the pane covers x 30..90, y 20..60

    EventTypeSpec drawSpec = {kEventClassControl, kEventControlDraw};
    InstallEventHandler(GetControlEventTarget(pane.control), NewEventHandlerUPP(paneDraw), 1, &drawSpec, &pane, nullptr);
    EventTypeSpec mouseSpecs[] = {{kEventClassMouse, kEventMouseDown},
                                  {kEventClassMouse, kEventMouseDragged},
                                  {kEventClassMouse, kEventMouseUp}};
    EventHandlerRef mouseHandler = nullptr;
    InstallEventHandler(GetWindowEventTarget(w), NewEventHandlerUPP(windowMouse), 3, mouseSpecs, &pane, &mouseHandler);

    // This only marks the pane as needing a draw; the handler's results are checked after
    // pumpDraws.
    HIViewSetNeedsDisplay(pane.control, true);
    platform::desktop::pumpDraws();
    EXPECT_GE(pane.draws, 1);
    ASSERT_FALSE(pane.drawn.empty());
    EXPECT_EQ(pane.drawn.back().left, 0);  // view-local region in a composited window
    EXPECT_EQ(pane.drawn.back().right, 60);
    platform::Surface s = platform::windowSurface(w);
    // Pixels are four bytes with red third: (25 * 200 + 35) * 4 + 2 is byte 20142. The index holds
    // only while a row is exactly width * 4 bytes.
    EXPECT_EQ(s.pixels[(25 * s.width + 35) * 4 + 2], 255);  // inside the pane
    EXPECT_EQ(s.pixels[(10 * s.width + 10) * 4 + 2], 0);    // outside

    // Clicks outside the pane go past the handler; inside they arrive in pane coordinates.
    EXPECT_EQ(platform::desktop::mouseDown(w, 5, 5), eventNotHandledErr);
    platform::desktop::mouseUp(w, 5, 5);
    // The release at (5, 5) was recorded although its press was not, so the list is emptied before
    // the three events that are counted below.
    pane.mice.clear();
    EXPECT_EQ(platform::desktop::mouseDown(w, 40, 30, 2, shiftKey, 2), noErr);
    Point local;
    // GetMouse answers in the coordinates of the current port, so the port must be this window's.
    // The result is the window position (40, 30), not the pane's (10, 10).
    SetPort(GetWindowPort(w));
    GetMouse(&local);
    EXPECT_EQ(local.h, 40);
    EXPECT_EQ(local.v, 30);
    // The state is a bit mask: the secondary button is bit 1, hence 2 rather than a button number.
    EXPECT_EQ(GetCurrentButtonState(), 2u);
    platform::desktop::mouseDrag(w, 50, 35);
    platform::desktop::mouseUp(w, 52, 36);
    EXPECT_EQ(GetCurrentButtonState(), 0u);
    ASSERT_EQ(pane.mice.size(), 3u);
    EXPECT_EQ(pane.mice[0].kind, static_cast<UInt32>(kEventMouseDown));
    // The pane's corner is at (30, 20), so (40, 30) becomes (10, 10). Likewise the drag's x of 50
    // becomes 20 and the release's y of 36 becomes 16.
    EXPECT_DOUBLE_EQ(pane.mice[0].local.x, 10);
    EXPECT_DOUBLE_EQ(pane.mice[0].local.y, 10);
    EXPECT_EQ(pane.mice[0].button, kEventMouseButtonSecondary);
    EXPECT_EQ(pane.mice[0].mods, static_cast<UInt32>(shiftKey));
    EXPECT_EQ(pane.mice[0].clicks, 2u);
    EXPECT_EQ(pane.mice[1].kind, static_cast<UInt32>(kEventMouseDragged));
    EXPECT_DOUBLE_EQ(pane.mice[1].local.x, 20);
    // mouseDrag is given no button, so the one pressed by mouseDown has to carry over.
    EXPECT_EQ(pane.mice[1].button, kEventMouseButtonSecondary);
    EXPECT_DOUBLE_EQ(pane.mice[2].local.y, 16);

    char path[] = "/tmp/h-cf-shot-XXXXXX";
    // mkstemp creates the file to reserve a unique name. The descriptor is closed because
    // screenshot and libpng both work from the path.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_TRUE(platform::desktop::screenshot(w, path));
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path));
    EXPECT_EQ(image.width, 200u);
    EXPECT_EQ(image.height, 120u);
    // The format is set after the header is read, which fills in the image's own, and before
    // PNG_IMAGE_SIZE, which depends on it: 200 * 120 * 4 is 96000 bytes.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr));
    // The order is now RGBA, so red is byte 0 instead of byte 2. Alpha reads 255 although paneDraw
    // wrote 0.
    EXPECT_EQ(rgba[(25 * 200 + 35) * 4 + 0], 255);
    EXPECT_EQ(rgba[(25 * 200 + 35) * 4 + 3], 255);  // opaque
    unlink(path);

    RemoveEventHandler(mouseHandler);
    HIViewRemoveFromSuperview(pane.control);
    CFRelease(pane.control);
    DisposeWindow(w);
}

// Handlers run newest first; CallNextEventHandler reaches the older one, then the standard
// handler's answer.
TEST(Carbon, HandlerChain) {
    WindowRef w = platform::desktop::createWindow(0, 0, 50, 50, true);
    std::vector<int> order;
    EventTypeSpec spec = {MAC_FOURCC('t', 'e', 's', 't'), 1};
    // Declining the event lets the search go on past this handler, so the final answer is
    // eventNotHandledErr.
    auto older = [](EventHandlerCallRef, EventRef, void* d) -> OSStatus {
        static_cast<std::vector<int>*>(d)->push_back(1);
        return eventNotHandledErr;
    };
    // Pushes 2 before and 3 after passing the event on. The older handler's 1 must fall between
    // them, which shows that CallNextEventHandler runs it before returning.
    auto newer = [](EventHandlerCallRef next, EventRef e, void* d) -> OSStatus {
        static_cast<std::vector<int>*>(d)->push_back(2);
        OSStatus r = CallNextEventHandler(next, e);
        static_cast<std::vector<int>*>(d)->push_back(3);
        return r;
    };
    InstallEventHandler(GetWindowEventTarget(w), older, 1, &spec, &order, nullptr);
    InstallEventHandler(GetWindowEventTarget(w), newer, 1, &spec, &order, nullptr);
    EventRef e = nullptr;
    CreateEvent(nullptr, spec.eventClass, spec.eventKind, 0, 0, &e);
    SInt32 v = 7;
    SetEventParameter(e, MAC_FOURCC('v', 'a', 'l', 'u'), typeSInt32, sizeof v, &v);
    SInt16 small = 0;
    // The value was stored as a 32-bit typeSInt32. Asking for another type is refused, not
    // narrowed to fit.
    EXPECT_EQ(GetEventParameter(e, MAC_FOURCC('v', 'a', 'l', 'u'), typeSInt16, nullptr, sizeof small, nullptr, &small), paramErr);
    // With the wildcard type and no buffer, this asks only whether the parameter exists.
    EXPECT_EQ(GetEventParameter(e, MAC_FOURCC('n', 'o', 'n', 'e'), typeWildCard, nullptr, 0, nullptr, nullptr),
              eventParameterNotFoundErr);
    EXPECT_EQ(SendEventToEventTarget(e, GetWindowEventTarget(w)), eventNotHandledErr);
    EXPECT_EQ(order, (std::vector<int>{2, 1, 3}));
    ReleaseEvent(e);
    DisposeWindow(w);
}

// A tick is a sixtieth of a second, so a period of 0.5 s shows up as steps of 30.
void onTimer(EventLoopTimerRef, void* data) { static_cast<std::vector<UInt32>*>(data)->push_back(TickCount()); }

TEST(Carbon, TimerRunsAtItsPeriodOnTheFakeClock) {
    // Must come before the timer is installed, so that its first firing is counted from 0.
    FakeClock clock;
    std::vector<UInt32> ticks;
    EventLoopTimerRef timer = nullptr;
    ASSERT_EQ(InstallEventLoopTimer(GetMainEventLoop(), 0.5, 0.5, NewEventLoopTimerUPP(onTimer), &ticks, &timer), noErr);
    // The timer fires at 0.5, 1.0, 1.5 and 2.0 s; 2.5 s lies beyond the 2.2 s run. The clock still
    // goes to the end of the run, and 2.2 * 60 is 132 ticks.
    EXPECT_EQ(RunCurrentEventLoop(2.2), eventLoopTimedOutErr);
    EXPECT_EQ(ticks, (std::vector<UInt32>{30, 60, 90, 120}));
    EXPECT_EQ(TickCount(), 132u);
    platform::desktop::advanceMs(1000);
    // Time goes from 2.2 to 3.2 s, which adds the firings at 2.5 and 3.0 s.
    EXPECT_EQ(ticks.size(), 6u);
    RemoveEventLoopTimer(timer);
    platform::desktop::advanceMs(1000);
    EXPECT_EQ(ticks.size(), 6u);
    EXPECT_EQ(TickCount(), 252u);  // the loop's time passes even without timers
}

TEST(Carbon, ScriptedMenuAndAlert) {
    // Clears earlier log lines and answers, since the checks below index the log from 0.
    platform::desktop::reset();
    MenuRef menu = nullptr, sub = nullptr;
    CreateNewMenu(UniqueID(MAC_FOURCC('M', 'E', 'N', 'U')), 0, &menu);
    CreateNewMenu(UniqueID(MAC_FOURCC('M', 'E', 'N', 'U')), 0, &sub);
    AppendMenuItemTextWithCFString(menu, CFSTR("Load"), 0, 0, nullptr);
    AppendMenuItemTextWithCFString(menu, nullptr, kMenuItemAttrSeparator, 0, nullptr);
    AppendMenuItemTextWithCFString(menu, CFSTR("Presets"), 0, 0, nullptr);
    // The title holds format directives and the log must show them unchanged, so menu text has to
    // be handled as data and not as a format string.
    AppendMenuItemTextWithCFString(sub, CFSTR("%s%n"), 0, 0, nullptr);
    AppendMenuItemTextWithCFString(sub, CFSTR("Deep"), 0, 0, nullptr);
    CheckMenuItem(sub, 2, true);
    // The submenu is attached by its ID, not its reference, so it must also be inserted in the
    // menu list to be found. The separator counts as item 2, which makes Presets item 3.
    SetMenuItemHierarchicalID(menu, 3, GetMenuID(sub));
    InsertMenu(sub, -1);

    // The answer is a path of item numbers counted from 1: item 3 of the main menu, then item 2 of
    // its submenu.
    platform::desktop::answerMenu({3, 2});
    SInt32 chosen = PopUpMenuSelect(menu, 10, 20, 1);
    // The high 16 bits hold the ID of the menu that owns the chosen item, here the submenu, and
    // the low 16 bits the item. With an ID of 5 this would be 0x00050002.
    EXPECT_EQ(chosen, (static_cast<SInt32>(GetMenuID(sub)) << 16) | 2);
    platform::desktop::answerMenu({2});  // a separator closes the menu without a choice
    EXPECT_EQ(PopUpMenuSelect(menu, 10, 20, 1), 0);
    EXPECT_EQ(PopUpMenuSelect(menu, 10, 20, 1), 0);  // unanswered: dismissed

    AlertStdCFStringAlertParamRec p;
    GetStandardAlertDefaultParams(&p, kStdCFStringAlertVersionOne);
    p.defaultText = CFSTR("Yes");
    p.cancelText = CFSTR("No");
    DialogRef alert = nullptr;
    CreateStandardAlert(kAlertNoteAlert, CFSTR("Overwrite?"), nullptr, &p, &alert);
    platform::desktop::answerAlert(1);
    DialogItemIndex hit = 0;
    RunStandardAlert(alert, nullptr, &hit);
    EXPECT_EQ(hit, kAlertStdAlertOKButton);
    CreateStandardAlert(kAlertNoteAlert, CFSTR("Again?"), nullptr, &p, &alert);
    RunStandardAlert(alert, nullptr, &hit);  // unanswered: the cancel button
    EXPECT_EQ(hit, kAlertStdAlertCancelButton);

    std::vector<std::string> log = platform::desktop::log();
    ASSERT_GE(log.size(), 4u);
    // The position reads 20,10 because PopUpMenuSelect takes top before left and the log writes
    // left first.
    EXPECT_EQ(log[0], "menu [Load, -, Presets > [%s%n, x Deep]] at 20,10");
    EXPECT_EQ(log[1], "menu chose Deep");
    // Searched for rather than indexed, so the check does not depend on how many lines the two
    // dismissed menus add.
    EXPECT_NE(std::find(log.begin(), log.end(), "alert \"Overwrite?\" [Yes, No]"), log.end());
    DisposeMenu(sub);
    DisposeMenu(menu);
    platform::desktop::reset();
}

TEST(Carbon, KeyTranslateUSLayoutAndKeyDelivery) {
    KeyboardLayoutRef layout = nullptr;
    const void* kchr = nullptr;
    ASSERT_EQ(KLGetCurrentKeyboardLayout(&layout), noErr);
    ASSERT_EQ(KLGetKeyboardLayoutProperty(layout, kKLKCHRData, &kchr), noErr);
    // KeyTranslate keeps its dead-key state here between calls, so it starts at 0 and is shared by
    // the cases.
    UInt32 state = 0;
    struct Case {
        UInt16 code;
        UInt32 mods;
        char expect;
    } cases[] = {{0, 0, 'a'}, {0, shiftKey, 'A'}, {18, shiftKey, '!'}, {36, 0, '\r'}, {51, 0, 8}, {123, 0, 28}, {99, 0, 0}};
    // The key code sits in the low byte and the modifiers in the high byte: 18 with shiftKey
    // (0x0200) is passed as 0x0212. Only the low byte of the result, the character, is compared.
    for (const Case& c : cases)
        EXPECT_EQ(KeyTranslate(kchr, static_cast<UInt16>(c.code | (c.mods & 0xFF00)), &state) & 0xFF,
                  static_cast<UInt32>(static_cast<unsigned char>(c.expect)))
            << c.code;

    WindowRef w = platform::desktop::createWindow(0, 0, 50, 50, false);
    ControlRef pane = nullptr;
    Rect r = {0, 0, 10, 10};
    CreateUserPaneControl(w, &r, kControlSupportsFocus, &pane);
    std::string typed;
    EventTypeSpec keySpec = {kEventClassKeyboard, kEventRawKeyDown};
    InstallEventHandler(
        GetControlEventTarget(pane),
        [](EventHandlerCallRef, EventRef e, void* d) -> OSStatus {
            char c = 0;
            GetEventParameter(e, kEventParamKeyMacCharCodes, typeChar, nullptr, 1, nullptr, &c);
            static_cast<std::string*>(d)->push_back(c);
            return noErr;
        },
        1, &keySpec, &typed, nullptr);
    // Typed text goes to the focused control, so the pane must take the focus first. It can
    // because it was created with kControlSupportsFocus.
    HIViewAdvanceFocus(HIViewGetRoot(w), 0);
    platform::desktop::typeText(w, "Hi!");
    EXPECT_EQ(typed, "Hi!");
    DisposeWindow(w);
}

}  // namespace

namespace {

// Keeps only the bounding box of each draw's region, one entry per draw event, so the vector's
// size also counts the draws.
OSStatus recordRegion(EventHandlerCallRef, EventRef e, void* data) {
    RgnHandle rgn = nullptr;
    GetEventParameter(e, kEventParamRgnHandle, typeQDRgnHandle, nullptr, sizeof rgn, nullptr, &rgn);
    Rect bounds;
    GetRegionBounds(rgn, &bounds);
    static_cast<std::vector<Rect>*>(data)->push_back(bounds);
    return noErr;
}

// Without compositing every control lives in window coordinates, and embedded controls move with
// their container.
TEST(Carbon, NonCompositedWindowsUseWindowCoordinates) {
    WindowRef w = platform::desktop::createWindow(10, 10, 300, 200, false);
    ControlRef pane = nullptr, child = nullptr;
    Rect pr = {20, 30, 120, 230};
    Rect cr = {40, 50, 60, 90};
    CreateUserPaneControl(w, &pr, kControlSupportsEmbedding, &pane);
    CreateUserPaneControl(w, &cr, 0, &child);
    ASSERT_EQ(EmbedControl(child, pane), noErr);
    EXPECT_EQ(HIViewGetSuperview(child), pane);
    // Both controls are held in window coordinates, so moving the container has to rewrite the
    // child's bounds: left 50 + 5 is 55 and top 40 + 7 is 47.
    HIViewMoveBy(pane, 5, 7);
    Rect b;
    GetControlBounds(child, &b);
    EXPECT_EQ(b.left, 55);
    EXPECT_EQ(b.top, 47);
    HIPoint p = {60, 50};
    HIPointConvert(&p, kHICoordSpaceWindow, w, kHICoordSpaceView, child);
    EXPECT_DOUBLE_EQ(p.x, 60);  // the same space
    // The point is still in window coordinates, so the window's corner at (10, 10) is all that is
    // added: (60, 50) becomes (70, 60).
    HIPointConvert(&p, kHICoordSpaceView, child, kHICoordSpaceScreenPixel, nullptr);
    EXPECT_DOUBLE_EQ(p.x, 70);
    EXPECT_DOUBLE_EQ(p.y, 60);

    std::vector<Rect> regions;
    EventTypeSpec spec = {kEventClassControl, kEventControlDraw};
    InstallEventHandler(GetControlEventTarget(child), recordRegion, 1, &spec, &regions, nullptr);
    platform::desktop::pumpDraws();  // the creation and the move left areas to draw
    regions.clear();
    // Covers x 0..60 and y 0..50. The moved child covers x 55..95 and y 47..67, so the overlap is
    // x 55..60 and y 47..50.
    Rect inval = {0, 0, 50, 60};
    InvalWindowRect(w, &inval);
    platform::desktop::pumpDraws();
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].left, 55);  // the part of the child inside the invalid area, window coordinates
    EXPECT_EQ(regions[0].top, 47);
    EXPECT_EQ(regions[0].right, 60);
    EXPECT_EQ(regions[0].bottom, 50);

    EventRef e = nullptr;
    CreateEvent(nullptr, kEventClassMouse, kEventMouseDown, 0, 0, &e);
    // This point lies in both the child and the pane around it, and the innermost view must win.
    // The later (40, 40) is left of and above the child, so the pane is hit.
    HIPoint at = {56, 48};
    SetEventParameter(e, kEventParamWindowMouseLocation, typeHIPoint, sizeof at, &at);
    HIViewRef hit = nullptr;
    HIViewGetViewForMouseEvent(HIViewGetRoot(w), e, &hit);
    EXPECT_EQ(hit, child);
    at = HIPoint{40, 40};
    // Setting the parameter again replaces its value, so one event serves both lookups.
    SetEventParameter(e, kEventParamWindowMouseLocation, typeHIPoint, sizeof at, &at);
    HIViewGetViewForMouseEvent(HIViewGetRoot(w), e, &hit);
    EXPECT_EQ(hit, pane);
    ReleaseEvent(e);
    DisposeWindow(w);  // releases the whole tree (ASan checks)
}

}  // namespace
