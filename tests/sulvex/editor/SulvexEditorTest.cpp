// The Sulvex editor on an effect instance, in a desktop window: what the face holds, the redraw
// pace, the meter hand-over and reset, the hover readout, the close-all cross and the shared data.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "sulvex/editor/CMultiDisplay.h"
#include "sulvex/editor/CSulvexEditor.h"
#include "sulvex/editor/CXButton.h"
#include "sulvex/editor/SulvexEditorData.h"
#include "sulvex/editor/Tenro_AttachedWindow.h"
#include "sulvex/effect/CSulvex.h"
#include "sulvex/effect/SulvexParameters.h"
#include "sulvex/framework/AudioBusInformation.h"
#include "sulvex/framework/RenderThread.h"
#include "sulvex/gui/draw/QuarnAGG.h"
#include "sulvex/gui/toolkit/CDrawContext.h"
#include "sulvex/gui/toolkit/CFrame.h"
#include "sulvex/gui/toolkit/CKnob.h"
#include "sulvex/gui/toolkit/Tenro_TextEdit.h"
#include "sulvex/gui/toolkit/TenroDrawHelpers.h"

namespace desk = platform::desktop;

namespace {

const bool kFakeClock = (platform::useFakeClock(0.0), true);

struct Window {
    Window() : window(desk::createWindow(0, 0, CSulvexEditor::kWidth, CSulvexEditor::kHeight, true)) {}
    ~Window() { DisposeWindow(window); }
    WindowRef window;
};

CSulvexEditor* editorOf(Sulvex::CSulvex& fx) { return static_cast<CSulvexEditor*>(fx.getEditor()); }

std::map<std::string, int> classCounts(Tenro::CFrame* frame) {
    std::map<std::string, int> counts;
    for (long i = 0; i < frame->getNbViews(); ++i) ++counts[frame->getView(i)->getClassName()];
    return counts;
}

// Renders one slice of a square wave (or silence) through the effect, on a render-thread scope.
void render(Sulvex::CSulvex& fx, float level) {
    float inL[64], inR[64], outL[64], outR[64];
    for (int i = 0; i < 64; ++i) inL[i] = inR[i] = (i / 8) % 2 ? level : -level;
    float* in[2] = {inL, inR};
    float* out[2] = {outL, outR};
    Arbel::AudioBusInformation bus(in, 1, out, 1, 64);
    Arbel::RenderThreadScope scope;
    fx.processAudio(bus);
}
void renderLoud(Sulvex::CSulvex& fx) { render(fx, 0.9f); }
void renderSilent(Sulvex::CSulvex& fx) { render(fx, 0.f); }

// A section window that only keeps its pop-up state.
struct StubWindow : Tenro_AttachedWindow {
    StubWindow() : Tenro_AttachedWindow(Tenro::CRect(0, 0, 10, 10)) {}
    void draw(Tenro::CDrawContext*) override {}
    CView* newCopy() const override { return new StubWindow(*this); }
};

}  // namespace

TEST(SulvexEditor, InstanceOwnsOneEditorAndTheBitmapsAreShared) {
    const int before = Sulvex::editorsOpen;
    Tenro::CBitmap* const unopened = Sulvex::gBitmaps.back;
    Tenro::CBitmap* back = nullptr;
    {
        Sulvex::CSulvex a(nullptr);
        ASSERT_NE(editorOf(a), nullptr);
        EXPECT_EQ(Sulvex::gBitmaps.back, unopened);  // making the editor decodes nothing
        Window w;
        ASSERT_TRUE(editorOf(a)->open(w.window));
        back = Sulvex::gBitmaps.back;
        ASSERT_NE(back, nullptr);
        editorOf(a)->close();
        Sulvex::CSulvex b(nullptr);
        EXPECT_EQ(Sulvex::editorsOpen, before + 2);
        ASSERT_TRUE(editorOf(b)->open(w.window));
        EXPECT_EQ(Sulvex::gBitmaps.back, back);  // the second editor loaded nothing
        editorOf(b)->close();
        ERect* r = nullptr;
        ASSERT_TRUE(editorOf(b)->getRect(&r));
        EXPECT_EQ(r->right - r->left, 534);
        EXPECT_EQ(r->bottom - r->top, 488);
        // The editor's own properties: codes with the first character in the top byte.
        EXPECT_EQ(editorOf(b)->readoutProperty()->getTag(), int(0x70705244));  // 'ppRD'
        EXPECT_STREQ(editorOf(b)->readoutProperty()->getID(), "READOUT");
        EXPECT_EQ(editorOf(b)->pageLeftProperty()->getTag(), int(0x5047454C));  // 'PGEL'
        EXPECT_EQ(editorOf(b)->pageRightProperty()->getMax(), 10.f);
    }
    EXPECT_EQ(Sulvex::editorsOpen, before);
    EXPECT_EQ(Sulvex::gBitmaps.back, back);  // kept for the life of the process
}

TEST(SulvexEditor, FaceHoldsEveryControlAndReopensFresh) {
    Window w;
    Sulvex::CSulvex fx(nullptr);
    CSulvexEditor* editor = editorOf(fx);
    ASSERT_TRUE(editor->open(w.window));
    Tenro::CFrame* first = editor->getFrame();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isTypeOf("CFrame"));
    EXPECT_EQ(first->getBackground(), Sulvex::gBitmaps.back);
    const std::map<std::string, int> expected = {
        {"Tenro_AnimKnob", 8},     {"Tenro_RadioGroup", 2},   {"CMultiDisplay", 1},
        {"CXButton", 1},           {"Tenro_ActionButton", 2}, {"Tenro_TextEdit", 9},
        {"CPresetBrowser", 1},     {"CEnvelopeWindow", 1},
        {"CLFOWindow", 1},         {"CRingModWin", 1},        {"CDistWindow", 1},
        {"CLimiterWindow", 1}};
    EXPECT_EQ(classCounts(first), expected);
    ASSERT_NE(editor->getDisplay(), nullptr);
    // The display's record is (19, 53)-(515, 209); the display lies on pixel centres.
    EXPECT_EQ(editor->getDisplay()->getViewSize(), Tenro::CRect(19.5, 53.5, 515.5, 209.5));
    EXPECT_EQ(editor->getDisplay()->getMouseableArea(), Tenro::CRect(19, 53, 515, 209));
    EXPECT_EQ(editor->getCloseAllButton()->getViewSize(), Tenro::CRect(500, 54, 512, 66));
    // Knob 1 is the input gain's 87-pixel dial at (15, 221); knob 4 the small resonance dial.
    auto* input = static_cast<Tenro::Tenro_AnimKnob*>(first->getViewAt(Tenro::CPoint(58, 230)));
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->getViewSize(), Tenro::CRect(15, 221, 102, 308));
    Tenro::CView* small = first->getViewAt(Tenro::CPoint(167, 360));
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->getViewSize(), Tenro::CRect(140, 354, 194, 408));

    // A mark on the first frame tells it from the next one (which may reuse its address).
    const char mark = 1;
    first->setAttribute(0x4d41524bu, 1, &mark);
    editor->pageLeftProperty()->setValue(3.f);
    first->remember();  // kept alive, so that a new frame cannot take its address
    editor->close();
    EXPECT_EQ(editor->getDisplay(), nullptr);
    EXPECT_FALSE(editor->isFeedLive());
    ASSERT_TRUE(editor->open(w.window));
    char read = 0;
    long readSize = 0;
    EXPECT_FALSE(editor->getFrame()->getAttribute(0x4d41524bu, 1, &read, readSize));
    EXPECT_EQ(classCounts(editor->getFrame()), expected);
    EXPECT_EQ(editor->pageLeftProperty()->getValue(), 3.f);
    editor->close();
    first->forget();
}

TEST(SulvexEditor, IdleRedrawsAtMostOncePerFrameInterval) {
    Window w;
    Sulvex::CSulvex fx(nullptr);
    CSulvexEditor* editor = editorOf(fx);
    editor->idle();  // not open: nothing
    EXPECT_EQ(editor->getRedrawCount(), 0);
    ASSERT_TRUE(editor->open(w.window));
    // The editor is idled here by hand only (not from the timer). The tick clock counts in
    // sixtieths of a second; a redraw needs more than 32 ms since the last one: two ticks.
    theIdleList().remove(editor);
    const struct {
        int ticks;  // since the previous call
        long redraws;
    } steps[] = {{6, 1}, {1, 0}, {1, 1}, {2, 1}, {1, 0}, {1, 1}, {3, 1}, {0, 0}};
    for (const auto& s : steps) {
        desk::advanceMs(s.ticks * 1000.0 / 60.0 + 0.05);
        const long before = editor->getRedrawCount();
        editor->idle();
        EXPECT_EQ(editor->getRedrawCount() - before, s.redraws) << "after " << s.ticks << " ticks";
    }
    editor->close();
}

// The tick clock's milliseconds wrap at 2^32 (about 49.7 days of ticks): the face goes on
// redrawing every two ticks across the wrap.
TEST(SulvexEditor, IdleRedrawsAcrossTheTickClockWrap) {
    Window w;
    Sulvex::CSulvex fx(nullptr);
    CSulvexEditor* editor = editorOf(fx);
    ASSERT_TRUE(editor->open(w.window));
    theIdleList().remove(editor);
    // 2^32 ms are 257,698,037.76 ticks; start ten redraws before the wrap.
    const double wrapTicks = 4294967296.0 * 60.0 / 1000.0;
    platform::advanceFakeClockTo((wrapTicks - 20.0) / 60.0);
    editor->idle();
    bool wrapped = false;
    uint32_t previous = static_cast<uint32_t>(Tenro::Tenro_getTicks());
    for (int i = 0; i < 20; ++i) {
        desk::advanceMs(2 * 1000.0 / 60.0 + 0.05);
        const uint32_t now = static_cast<uint32_t>(Tenro::Tenro_getTicks());
        wrapped = wrapped || now < previous;
        previous = now;
        const long before = editor->getRedrawCount();
        editor->idle();
        EXPECT_EQ(editor->getRedrawCount() - before, 1) << "step " << i << " at " << now << " ms";
    }
    EXPECT_TRUE(wrapped);
    editor->close();
}

// 300 characters typed into the preset-name field keep the first 255 bytes of the name.
TEST(SulvexEditor, LongTypedPresetNameKeepsItsFirst255Bytes) {
    Window w;
    Sulvex::CSulvex fx(nullptr);
    CSulvexEditor* editor = editorOf(fx);
    ASSERT_TRUE(editor->open(w.window));
    desk::mouseDown(w.window, 100, 22, 1, 0, 1);
    desk::mouseUp(w.window, 100, 22);
    desk::mouseDown(w.window, 100, 22, 1, 0, 2);
    desk::mouseUp(w.window, 100, 22);
    desk::typeText(w.window, std::string(255, 'n') + std::string(45, 'z'));
    desk::keyDown(w.window, 36);  // Return
    EXPECT_EQ(std::string(fx.getPresetName()), std::string(255, 'n'));
    editor->close();
}

// Tab gives the first dial the focus; Up raises its parameter by a tenth and the dial's readout
// shows the new value.
TEST(SulvexEditor, TabThenUpRaisesTheFirstDialAndItsReadout) {
    Window w;
    Sulvex::CSulvex fx(nullptr);
    CSulvexEditor* editor = editorOf(fx);
    ASSERT_TRUE(editor->open(w.window));
    Arbel::ParameterProperty* gain = fx.getParameterProperty(0);
    auto* readout = dynamic_cast<Tenro::Tenro_TextEdit*>(editor->getFrame()->getViewAt(Tenro::CPoint(59, 268)));
    ASSERT_NE(readout, nullptr);
    EXPECT_EQ(readout->getAttachedProperty(), gain);
    const std::string before = readout->getText();
    desk::keyDown(w.window, 48);   // Tab
    desk::keyDown(w.window, 126);  // Up
    EXPECT_NEAR(gain->getValue_Normalized(), 0.6f, 1e-6);
    EXPECT_NE(std::string(readout->getText()), before);
    editor->close();
}

TEST(SulvexEditor, RenderFeedsTheDisplayOnlyWhileOpenAndResetsItAtTheNextFeed) {
    Window w;
    Sulvex::CSulvex fx(nullptr);
    CSulvexEditor* editor = editorOf(fx);
    renderLoud(fx);  // closed: nothing to feed, nothing happens
    ASSERT_TRUE(editor->open(w.window));
    CMultiDisplay* display = editor->getDisplay();
    EXPECT_LT(display->meter(0).levelDb(), -60.f);
    renderLoud(fx);
    EXPECT_GT(display->meter(0).levelDb(), -3.f);  // input left
    EXPECT_GT(display->meter(3).levelDb(), -12.f); // output right
    // A reset asked for from the render resets the meters at the next slice's feed: a silent
    // slice after it reads silence, where without the reset the meter falls slowly.
    renderSilent(fx);
    EXPECT_GT(display->meter(0).levelDb(), -3.f);
    {
        Arbel::RenderThreadScope scope;
        fx.reset();
    }
    EXPECT_GT(display->meter(0).levelDb(), -3.f);
    renderSilent(fx);
    EXPECT_LT(display->meter(0).levelDb(), -60.f);
    editor->close();
    renderLoud(fx);  // closed again: the display pointer is gone and nothing is fed
    EXPECT_EQ(editor->getDisplay(), nullptr);
}

TEST(SulvexEditor, PointerOverAnEmptyAreaClearsTheReadout) {
    Window w;
    Sulvex::CSulvex fx(nullptr);
    CSulvexEditor* editor = editorOf(fx);
    ASSERT_TRUE(editor->open(w.window));
    Arbel::ParameterProperty* readout = editor->readoutProperty();
    static char text[] = "Cutoff";
    const struct {
        int x, y;
        bool cleared;
    } moves[] = {{58, 230, false}, {260, 470, true}, {167, 360, false}, {5, 480, true}};
    for (const auto& m : moves) {
        readout->setUserData(text, sizeof text);
        desk::mouseMove(w.window, m.x, m.y);
        EXPECT_EQ(readout->getUserData() == static_cast<const void*>(CSulvexEditor::kEmptyText), m.cleared)
            << m.x << ", " << m.y;
    }
    editor->close();
}

TEST(CXButton, LeftClickClosesTheWindowsAndARightClickNothing) {
    StubWindow windows[3];
    windows[0].setPopupState(true);
    windows[2].setPopupState(true);
    CXButton::CInfo info;
    info.size = Tenro::CRect(500, 54, 512, 66);
    info.windows[0] = &windows[0];
    info.windows[2] = &windows[1];  // already closed: stays closed
    info.windows[4] = &windows[2];
    info.createObject();
    std::unique_ptr<CXButton> cross(static_cast<CXButton*>(info.createdView));
    ASSERT_TRUE(cross->isTypeOf("CXButton") && cross->isTypeOf("CControl") && cross->isTypeOf("CView"));

    Tenro::CPoint at(506, 60), away(300, 300);
    const long right = 4, left = 2;
    EXPECT_EQ(cross->onMouseDown(at, right), 1);
    EXPECT_FALSE(cross->isPressed());
    EXPECT_EQ(cross->onMouseUp(at, right), 1);
    EXPECT_TRUE(windows[0].getPopupState() && windows[2].getPopupState());

    EXPECT_EQ(cross->onMouseDown(at, left), 1);
    EXPECT_TRUE(cross->isPressed());
    EXPECT_EQ(cross->onMouseUp(away, 0), 1);  // released elsewhere: still acts
    EXPECT_FALSE(cross->isPressed());
    for (const StubWindow& s : windows) EXPECT_FALSE(s.getPopupState());
}

TEST(CXButton, CrossIsBrighterWhilePressed) {
    constexpr unsigned w = 20, h = 20;
    std::vector<unsigned char> pixels(w * h * 4, 0);
    QuarnAGG canvas;
    canvas.attach(pixels.data(), w, h, int(w * 4));
    Tenro::CDrawContext ctx(nullptr, nullptr, nullptr);
    ctx.setAGGRenderer(&canvas);
    CXButton::CInfo info;
    info.size = Tenro::CRect(4, 4, 16, 16);
    CXButton cross(&info);
    const auto alphaAtCentre = [&] {
        std::fill(pixels.begin(), pixels.end(), 0);
        ctx.setClipRect(Tenro::CRect(0, 0, w, h));
        cross.draw(&ctx);
        return int(pixels[(10 * w + 10) * 4 + 3]);
    };
    const int idle = alphaAtCentre();
    Tenro::CPoint at(10, 10);
    cross.onMouseDown(at, 2);
    const int pressed = alphaAtCentre();
    EXPECT_GT(idle, 0);
    EXPECT_GT(pressed, idle);  // kDisplayColor5 (alpha 200) over kDisplayColor3 (alpha 120)
    // The clip of the region being drawn comes back for the views drawn next.
    const Tenro::CRect region(2, 2, 12, 12);
    ctx.setClipRect(region);
    cross.draw(&ctx);
    EXPECT_EQ(ctx.getClipRect(), region);
    ctx.setAGGRenderer(nullptr);
}
