// The frame in a desktop window: drawing into the window surface, the window's mouse and wheel,
// pop-up menus and file dialogs answered by the scripted user, the timer, the editor bases and
// repeated opening and closing. Run against each face.
#include "KitFixture.h"

#if VSTGUI_FACE == 300
#include "aeffguieditor.h"
#elif VSTGUI_FACE >= 360
#include "plugguieditor.h"
#endif

#include "audioeffectx.h"

#include <fstream>

using namespace kittest;

KIT_TEST(Frame, DrawsBackgroundAndAnimatedKnobIntoTheWindow) {
    ResourceBundle bundle;
    bundle.writeStrip(129, 20, 10, 11);  // frame i grey 10 i
    Window w;
    auto* strip = new CBitmap(129);
    auto* knob = new CAnimKnob(CRect(100, 50, 120, 60), nullptr, 1, 11, 10, strip);
    // The knob holds its own reference to the strip, so the creator's one can go here.
    strip->forget();
    w.frame->setBackgroundColor(MakeCColor(0, 0, 200));
    w.frame->addView(knob);
    w.draw();
    EXPECT_EQ(w.pixel(5, 5), (std::vector<int>{0, 0, 200}));
    EXPECT_EQ(w.pixel(110, 55), (std::vector<int>{0, 0, 0}));
    // The 11 frames span 0 to 1 in 10 steps, so 0.7 picks frame 7, whose grey is 10 * 7 = 70.
    knob->setValue(0.7f);  // frame 7
    EXPECT_TRUE(knob->isDirty());
    // Called directly rather than through draw(), which would mark the whole frame dirty: here the
    // knob's own flag has to bring about the repaint.
    w.frame->idle();
    EXPECT_EQ(w.pixel(110, 55), (std::vector<int>{70, 70, 70}));
    EXPECT_FALSE(knob->isDirty());
    // A container moves its children: the same knob in a panel at (200, 100).
    auto* panel = new CViewContainer(CRect(200, 100, 260, 140), w.frame);
    panel->setTransparency(true);
    // Passing false keeps the knob alive after its removal, since the panel takes it over below.
    w.frame->removeView(knob, false);
    // Child rectangles count from the panel's corner, so this one lands at (200, 100) to (220,
    // 110) in the frame and covers the pixel (205, 105) read below.
    CRect inPanel(0, 0, 20, 10);
    knob->setViewSize(inPanel);
    panel->addView(knob);
    w.frame->addView(panel);
    w.draw();
    EXPECT_EQ(w.pixel(110, 55), (std::vector<int>{0, 0, 200}));
    EXPECT_EQ(w.pixel(205, 105), (std::vector<int>{70, 70, 70}));
}

KIT_TEST(Frame, AntialiasedLinesAndText) {
    Window w;
    struct Painter : public CView {
        using CView::CView;
        void draw(CDrawContext* c) override {
            c->setDrawMode(kAntialias);
            c->setFrameColor(kWhiteCColor);
            c->drawLine(CPoint(0, 0), CPoint(40, 13));
            c->setFontColor(kWhiteCColor);
            c->setFont(kNormalFont);
            c->drawString("Hello", CRect(0, 20, 100, 40), false, kLeftText);
            setDirty(false);
        }
    };
    w.frame->addView(new Painter(CRect(10, 10, 110, 60)));
    w.draw();
    // The slanted line leaves partly covered pixels; the text lights pixels in its box.
    int partial = 0, text = 0;
    for (int y = 10; y < 25; ++y)
        for (int x = 10; x < 52; ++x) {
            int v = w.pixel(x, y)[0];
            // Without antialiasing, white on black gives just 0 or 255, so values well between
            // them prove blended edges. One channel is enough because both colours are grey.
            if (v > 20 && v < 235) ++partial;
        }
    for (int y = 30; y < 50; ++y)
        for (int x = 10; x < 60; ++x)
            if (w.pixel(x, y)[0] > 128) ++text;
    EXPECT_GT(partial, 10);
    EXPECT_GT(text, 30);
    EXPECT_EQ(w.pixel(100, 45)[0], 0);  // past the end of "Hello"
}

KIT_TEST(Frame, WindowMouseAndWheelReachTheControls) {
  for (bool composited : {true, false}) {
    SCOPED_TRACE(composited ? "composited" : "not composited");
    Window w(300, 200, composited);
    Listener l;
    auto* knob = new CKnob(CRect(50, 50, 90, 90), &l, 4, nullptr, nullptr);
    knob->setWheelInc(0.1f);
    w.frame->addView(knob);
    using namespace platform::desktop;
    mouseDown(w.window, 70, 70);
    // A drag of 50 pixels upward raises the value from 0 to 0.25, so in the editor's linear mode
    // 200 pixels cover the full range.
    mouseDrag(w.window, 70, 20);
    mouseUp(w.window, 70, 20);
    EXPECT_NEAR(knob->getValue(), 0.25f, 1e-5);
    EXPECT_EQ(w.editor.began, std::vector<long>{4});
    EXPECT_EQ(w.editor.ended, std::vector<long>{4});
    // Two wheel steps of 0.1 each on top of 0.25 make 0.45.
    wheel(w.window, 70, 70, kEventMouseWheelAxisY, 2);
    EXPECT_NEAR(knob->getValue(), 0.45f, 1e-5);
    // Outside the frame's controls nothing is taken.
    EXPECT_EQ(mouseDown(w.window, 250, 150), eventNotHandledErr);
    mouseUp(w.window, 250, 150);
    // A command-click through the window sets the default.
    mouseDown(w.window, 70, 70, 1, cmdKey);
    mouseUp(w.window, 70, 70, cmdKey);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.5f);
    // Drawn on the platform's draw events as well as at idle.
    w.frame->setBackgroundColor(kGreenCColor);
    // Followed by pumpDraws() and no idle(), so the green has to arrive through a platform draw
    // event.
    w.frame->invalid();
    platform::desktop::pumpDraws();
    EXPECT_EQ(w.pixel(5, 5), (std::vector<int>{0, 255, 0}));
  }
}

KIT_TEST(Frame, OptionMenuAnsweredByTheScriptedUser) {
    Window w;
    Listener l;
    auto* menu = new COptionMenu(CRect(10, 10, 60, 24), &l, 27, nullptr, nullptr, kCheckStyle);
    for (const char* e : {"sin", "tri", "-", "saw", "rec"}) menu->addEntry(e);
    // The sub-menu is opened through its parent and never added to the frame, so its rectangle is
    // empty. It has no listener either, yet its choice reaches l, the parent's listener.
    auto* sub = new COptionMenu(CRect(0, 0, 0, 0), nullptr, 1003, nullptr, nullptr, 0);
    sub->addEntry("Cutoff");
    sub->addEntry("Resonance");
    menu->addEntry(sub, "Filter");
    sub->forget();
    w.frame->addView(menu);
    using namespace platform::desktop;

    // Answers count from 1 and the menu's value from 0, so answer 4 becomes value 3.
    answerMenu({4});  // "saw": the separator counts
    mouseDown(w.window, 20, 15);
    EXPECT_FLOAT_EQ(menu->getValue(), 3.f);
    EXPECT_EQ(l.tags, std::vector<long>{27});

    // Entry 6 is "Filter" and entry 2 within it is "Resonance", which gives the sub-menu value 1
    // while the parent keeps 3.
    answerMenu({6, 2});  // a sub-menu's choice, told with the sub-menu's tag
    mouseDown(w.window, 20, 15);
    EXPECT_FLOAT_EQ(menu->getValue(), 3.f);
    EXPECT_FLOAT_EQ(sub->getValue(), 1.f);
    EXPECT_EQ(l.tags, (std::vector<long>{27, 1003}));

    answerMenu({3});  // a separator closes the menu without a choice
    mouseDown(w.window, 20, 15);
    answerMenu({});
    mouseDown(w.window, 20, 15);
    EXPECT_EQ(l.tags.size(), 2u);
    bool shown = false;
    // The check mark sits on "saw", so the matching line comes from an opening after the first
    // choice. Comparing find() with 0 demands the match at the start of the line.
    for (const std::string& line : log())
        if (line.find("menu [sin, tri, -, x saw, rec, Filter > [Cutoff, Resonance]]") == 0) shown = true;
    EXPECT_TRUE(shown);
}

KIT_TEST(FileSelector, PathCancelAndShortBuffer) {
    char folder[] = "/tmp/vstguifsXXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    std::string preset = std::string(folder) + "/a.fxp";
    std::ofstream(preset) << "x";
    VstFileType type;
    std::memset(&type, 0, sizeof type);
    std::strcpy(type.name, "Preset File");
    std::strcpy(type.macType, "FXP");
    std::strcpy(type.dosType, "fxp");
    char path[1024] = {0};
    VstFileSelect vfs;
    std::memset(&vfs, 0, sizeof vfs);
    vfs.command = kVstFileLoad;
    vfs.nbFileTypes = 1;
    vfs.fileTypes = &type;
    std::strcpy(vfs.title, "Open Preset");
    vfs.returnPath = path;
    vfs.sizeReturnPath = sizeof path;
    // There is no Window here to reset the scripted desktop, so the test does it before and after.
    platform::desktop::reset();
    using namespace platform::desktop;
    CFileSelector selector(nullptr);

    answerDialog(preset);
    EXPECT_EQ(selector.run(&vfs), 1);
    EXPECT_EQ(std::string(path), preset);

    answerDialogCancel();
    EXPECT_EQ(selector.run(&vfs), 0);

    vfs.command = kVstFileSave;
    answerDialog(std::string(folder) + "/new.fxp");
    EXPECT_EQ(selector.run(&vfs), 1);
    EXPECT_EQ(std::string(path), std::string(folder) + "/new.fxp");

    // The path is 27 characters plus its terminator, far beyond these 8 bytes.
    char tiny[8];
    vfs.returnPath = tiny;
    vfs.sizeReturnPath = sizeof tiny;
    answerDialog(std::string(folder) + "/new.fxp");
    EXPECT_EQ(selector.run(&vfs), 0);  // refused rather than cut

    // Without a buffer the selector provides one for as long as it lives.
    {
        // The inner scope ends the selector while vfs still lives, because its destructor writes
        // the null checked below into vfs. The struct must therefore outlive the selector.
        CFileSelector own(nullptr);
        vfs.command = kVstFileLoad;
        // sizeReturnPath still holds 8 from the tiny buffer; the 25-character path comes back
        // whole all the same.
        vfs.returnPath = nullptr;
        answerDialog(preset);
        EXPECT_EQ(own.run(&vfs), 1);
        EXPECT_EQ(std::string(vfs.returnPath), preset);
    }
    EXPECT_EQ(vfs.returnPath, nullptr);
    bool titled = false;
    for (const std::string& line : log())
        if (line.find("dialog open \"Open Preset\"") == 0) titled = true;
    EXPECT_TRUE(titled);
    platform::desktop::reset();
    std::system(("rm -rf '" + std::string(folder) + "'").c_str());
}

KIT_TEST(Timer, FiresEveryPeriodOnTheEventLoop) {
    struct Receiver : public CBaseObject {
        int ticks = 0;
        CMessageResult notify(CBaseObject*, IdStringPtr message) override {
            // Compares the pointer itself and not the text, so it relies on the timer passing its
            // own kMsgTimer constant.
            if (message == CVSTGUITimer::kMsgTimer) ++ticks;
            return kMessageNotified;
        }
    } receiver;
    // With the fake clock, time moves through advanceMs() and not by itself, so the tick counts
    // are exact.
    platform::useFakeClock(0.0);
    auto* timer = new CVSTGUITimer(&receiver, 40);
    EXPECT_TRUE(timer->start());
    platform::desktop::advanceMs(100);
    // Periods of 40 ms end at 40 and 80 within the 100 ms; the third would be due at 120.
    EXPECT_EQ(receiver.ticks, 2);
    timer->stop();
    platform::desktop::advanceMs(100);
    EXPECT_EQ(receiver.ticks, 2);
    timer->start();
    timer->forget();  // stops it
    platform::desktop::advanceMs(100);
    EXPECT_EQ(receiver.ticks, 2);
    platform::useRealClock();
}

// There are no expectations: getting through 50 rounds without a crash is the test. Each round
// shares one bitmap among the frame background, the knob and the switch and nests a sub-menu, so
// every close exercises the reference counts.
KIT_TEST(Frame, OpenAndClose50Times) {
    ResourceBundle bundle;
    bundle.writeStrip(129, 20, 10, 4);
    for (int i = 0; i < 50; ++i) {
        Window w;
        Listener l;
        auto* bitmap = new CBitmap(129);
        w.frame->setBackground(bitmap);
        w.frame->addView(new CAnimKnob(CRect(0, 0, 20, 10), &l, 1, 4, 10, bitmap));
        w.frame->addView(new CHorizontalSwitch(CRect(30, 0, 50, 10), &l, 2, 4, 10, 4, bitmap));
        auto* menu = new COptionMenu(CRect(60, 0, 100, 10), &l, 3);
        auto* sub = new COptionMenu(CRect(0, 0, 0, 0), &l, 4);
        sub->addEntry("x");
        menu->addEntry(sub, "sub");
        sub->forget();
        w.frame->addView(menu);
        auto* edit = new CTextEdit(CRect(0, 20, 100, 40), &l, 5, "t");
        w.frame->addView(edit);
        edit->takeFocus();  // closed while editing
        bitmap->forget();
        w.draw();
    }
}

#if VSTGUI_FACE != 350
namespace {

#if VSTGUI_FACE == 300
using EditorBase = AEffGUIEditor;
#else
using EditorBase = PluginGUIEditor;
#endif

// A plug-in whose editor is the face's VST editor base, reached through the dispatcher.
struct KitEditor : public EditorBase {
    // ERect runs top, left, bottom, right, so this is 200 wide and 120 high, matching the CRect in
    // open().
    explicit KitEditor(void* effect) : EditorBase(effect) { rect = ERect{0, 0, 120, 200}; }
    bool open(void* window) override {
        EditorBase::open(window);
        frame = new CFrame(CRect(0, 0, 200, 120), window, this);
        frame->addView(new CKnob(CRect(10, 10, 50, 50), nullptr, 0, nullptr, nullptr));
        return true;
    }
    // Undoes open() in reverse: the frame goes before the base class closes, and the null pointer
    // leaves no stale frame behind until the next open().
    void close() override {
        delete frame;
        frame = nullptr;
        EditorBase::close();
    }
};

struct KitPlugin : public AudioEffectX {
    KitPlugin() : AudioEffectX(nullptr, 1, 1) { setEditor(new KitEditor(this)); }
    ~KitPlugin() override { delete static_cast<KitEditor*>(getEditor()); }
    void processReplacing(float**, float**, VstInt32) override {}
};

}  // namespace

KIT_TEST(EditorBase, ReachedThroughTheVstDispatcher) {
    KitPlugin plugin;
    AEffect* effect = plugin.getAeffect();
    EXPECT_TRUE(effect->flags & effFlagsHasEditor);
    ERect* rect = nullptr;
    ASSERT_EQ(effect->dispatcher(effect, effEditGetRect, 0, 0, &rect, 0), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right, 200);
    WindowRef window = platform::desktop::createWindow(0, 0, 200, 120, true);
    // Every pass builds a new frame in the same window, so anything a close leaves attached to the
    // window would meet the next open.
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(effect->dispatcher(effect, effEditOpen, 0, 0, window, 0), 1);
        effect->dispatcher(effect, effEditIdle, 0, 0, nullptr, 0);
        effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0);
    }
    auto* editor = static_cast<KitEditor*>(plugin.getEditor());
    // The editor is closed by now, so the knob mode is set and read back without a frame.
    EXPECT_TRUE(editor->setKnobMode(kLinearMode));
    EXPECT_EQ(editor->getKnobMode(), kLinearMode);
    DisposeWindow(window);
}
#endif
