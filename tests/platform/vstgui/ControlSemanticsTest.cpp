// Table tests of the controls' semantics, run against each face (Kit300, Kit350, Kit360).
#include "KitFixture.h"

#include <cmath>

using namespace kittest;

namespace {

CPoint at(CCoord h, CCoord v) { return CPoint(h, v); }

// Presses and releases at the same place, calling the view directly instead of going through a
// window. The point is set again before the release, so that whatever the press did to it has no
// effect.
void click(CView* view, CCoord h, CCoord v, long buttons = kLButton) {
    CPoint p(h, v);
    view->onMouseDown(p, buttons);
    p(h, v);
    view->onMouseUp(p, buttons);
}

}  // namespace

KIT_TEST(AnimKnob, FrameForValue) {
    CAnimKnob knob(CRect(0, 0, 33, 33), nullptr, 1, 51, 33, nullptr);
    // With 51 frames the index is the value times 50, rounded to the nearest: 0.51 gives 25.5 and
    // so 26, 0.01 gives 0.5 and so 1, while 0.009 gives 0.45 and so 0. Values outside 0 to 1 are
    // held to the end frames, and NaN gives frame 0 instead of an undefined conversion.
    struct Case {
        float value;
        long frame;
    } cases[] = {{0.f, 0}, {1.f, 50}, {0.5f, 25}, {0.48f, 24}, {0.51f, 26}, {0.01f, 1}, {0.009f, 0},
                 {-0.3f, 0}, {1.7f, 50}, {std::nanf(""), 0}};
    for (const Case& c : cases) EXPECT_EQ(knob.frameForValue(c.value), c.frame) << "value " << c.value;
    // With a single frame the last index is 0, so any value shows frame 0.
    CAnimKnob one(CRect(0, 0, 10, 10), nullptr, 1, 1, 10, nullptr);
    EXPECT_EQ(one.frameForValue(0.8f), 0);
}

KIT_TEST(AnimKnob, FrameCountFromTheBitmap) {
    ResourceBundle bundle;
    bundle.writeStrip(200, 20, 16, 5);
    CBitmap strip(200);
    // Five frames of 16 pixels each, stacked vertically.
    ASSERT_EQ(strip.getHeight(), 80);
    CAnimKnob knob(CRect(0, 0, 20, 16), nullptr, 1, &strip, CPoint(0, 0));
    // No count is passed in; it follows from the bitmap's height over the knob's, 80 / 16 = 5.
    EXPECT_EQ(knob.getNumSubPixmaps(), 5);
    EXPECT_EQ(knob.frameForValue(1.f), 4);
}

KIT_TEST(Switch, PositionsAndValues) {
    // Four positions over 100 pixels, then three over 60 pixels.
    CHorizontalSwitch h(CRect(10, 0, 110, 20), nullptr, 1, 4, 20, 4, nullptr);
    // Each position is 100 / 4 = 25 pixels wide, counted from the left edge at 10: x 34 is 24
    // pixels in and still position 0, x 35 begins position 1. Points outside the switch go to the
    // nearest end, so 5 gives 0 and 200 gives 3.
    struct Case {
        CCoord x;
        long position;
    } hc[] = {{10, 0}, {34, 0}, {35, 1}, {59, 1}, {60, 2}, {85, 3}, {109, 3}, {5, 0}, {200, 3}};
    for (const Case& c : hc) EXPECT_EQ(h.positionForPoint(at(c.x, 5)), c.position) << "x " << c.x;
    CVerticalSwitch v(CRect(0, 0, 20, 60), nullptr, 2, 3, 20, 3, nullptr);
    Listener l;
    v.setListener(&l);
    // Each position is 20 pixels high and its value is the index over 2: y 25 falls in position 1,
    // which is 0.5.
    struct VCase {
        CCoord y;
        float value;
    } vc[] = {{5, 0.f}, {25, 0.5f}, {59, 1.f}};
    for (const VCase& c : vc) {
        click(&v, 5, c.y);
        EXPECT_FLOAT_EQ(v.getValue(), c.value) << "y " << c.y;
    }
    EXPECT_EQ(l.values.size(), 2u);  // the first click kept 0: nothing to tell
}

KIT_TEST(Slider, TravelOfTheHandle) {
    // A vertical slider at y 100 whose handle's top travels from 101 to 169; value 1 on top.
    ResourceBundle bundle;
    // Ten by six pixels with four bytes each. The height of 6 matters below, where half of it, 3,
    // is added to aim at the handle's centre.
    std::vector<uint8_t> handle(10 * 6 * 4, 255);
    bundle.writeBitmap(131, 10, 6, handle);
    CBitmap bitmap(131);
    CVerticalSlider s(CRect(50, 100, 60, 176), nullptr, 11, 101, 169, &bitmap, nullptr, CPoint(0, 0), kBottom);
    // The travel is 169 - 101 = 68 pixels and is measured from the bottom, so 0.25 puts the top at
    // 169 - 17 = 152.
    struct Case {
        float value;
        CCoord top;
    } cases[] = {{1.f, 101}, {0.f, 169}, {0.5f, 135}, {0.25f, 152}};
    for (const Case& c : cases) EXPECT_EQ(s.handleRect(c.value).top, c.top) << "value " << c.value;

    // Free click puts the handle's centre under the pointer; then the drag follows it.
    CPoint p(55, 135 + 3);
    s.onMouseDown(p, kLButton);
    EXPECT_NEAR(s.getValue(), 0.5f, 1e-5);
    p(55, 101 + 3);
    s.onMouseMoved(p, kLButton);
    EXPECT_NEAR(s.getValue(), 1.f, 1e-5);
    p(55, 300);
    s.onMouseMoved(p, kLButton);
    EXPECT_FLOAT_EQ(s.getValue(), 0.f);  // bounced into the range
    s.onMouseUp(p, kLButton);

    // kTop turns it round; without free click a press beside the handle is not taken.
    CVerticalSlider t(CRect(50, 100, 60, 176), nullptr, 12, 101, 169, &bitmap, nullptr, CPoint(0, 0), kTop);
    // With kTop the value 0 lies at the upper end, the reverse of the slider above.
    EXPECT_EQ(t.handleRect(0.f).top, 101);
    t.setFreeClick(false);
    // The handle covers 101 to 107, so this press misses it and must be passed over.
    p(55, 160);
    EXPECT_EQ(t.onMouseDown(p, kLButton), kMouseEventNotHandled);
    p(55, 103);  // on the handle at value 0: grabbing it moves nothing
    EXPECT_EQ(t.onMouseDown(p, kLButton), kMouseEventHandled);
    EXPECT_FLOAT_EQ(t.getValue(), 0.f);
    // 34 pixels are half of the 68-pixel travel. The drag keeps the distance between pointer and
    // handle from the press, so the value moves by exactly 0.5.
    p(55, 103 + 34);
    t.onMouseMoved(p, kLButton);
    EXPECT_NEAR(t.getValue(), 0.5f, 1e-5);
}

KIT_TEST(Rocker, ValuesOfTheHalves) {
    Listener l;
    // The vertical rocker is 16 high and splits at 8, the horizontal one is 20 wide and splits at
    // 10. The upper or left half gives -1, the other half 1.
    CRockerSwitch vertical(CRect(0, 0, 7, 16), &l, 335, 17, nullptr, CPoint(0, 0), kVertical);
    CRockerSwitch horizontal(CRect(0, 0, 20, 10), &l, 336, 10, nullptr);
    struct Case {
        CRockerSwitch* rocker;
        CCoord h, v;
        float pressed;
    } cases[] = {{&vertical, 3, 2, -1.f}, {&vertical, 3, 12, 1.f}, {&horizontal, 2, 5, -1.f}, {&horizontal, 15, 5, 1.f}};
    for (const Case& c : cases) {
        l.values.clear();
        click(c.rocker, c.h, c.v);
        // One value for the press and a second, 0, for the spring back on release. The assertion
        // also guards the indexing below.
        ASSERT_EQ(l.values.size(), 2u);
        EXPECT_FLOAT_EQ(l.values[0], c.pressed);
        EXPECT_FLOAT_EQ(l.values[1], 0.f);
        EXPECT_FLOAT_EQ(c.rocker->getValue(), 0.f);
    }
}

KIT_TEST(OptionMenu, IndicesCountSeparatorsAndGroupTitles) {
    COptionMenu menu(CRect(0, 0, 80, 14), nullptr, 7, nullptr, nullptr, kCheckStyle);
    // A lone "-" is a separator and the prefix "-G" makes a group title. Both take up an absolute
    // index but cannot be chosen, so the choices 0, 1, 2 and 3 are the entries at 0, 2, 4 and 5.
    for (const char* e : {"Sine", "-", "Saw", "-GNoise", "White", "Pink"}) menu.addEntry(e);
    EXPECT_EQ(menu.getNbEntries(), 6);
    EXPECT_TRUE(menu.isSeparator(1));
    EXPECT_TRUE(menu.isSeparator(3));
    struct Case {
        long index;  // without separators
        long absolute;
    } cases[] = {{0, 0}, {1, 2}, {2, 4}, {3, 5}};
    for (const Case& c : cases) {
        ASSERT_TRUE(menu.setCurrent(c.index, false));
        EXPECT_EQ(menu.getCurrent(nullptr, true), c.absolute);
        EXPECT_EQ(menu.getCurrent(nullptr, false), c.index);
    }
    // Only four entries can be chosen, so index 4 is out of range when separators are left out.
    EXPECT_FALSE(menu.setCurrent(4, false));
    char text[256];
    // Without the second argument separators are counted, so 4 now means "White".
    menu.setCurrent(4);
    EXPECT_EQ(menu.getCurrent(text), 4);
    EXPECT_STREQ(text, "White");
    ASSERT_TRUE(menu.setEntry(5, "Brown"));
    EXPECT_STREQ(menu.getEntry(5), "Brown");
    EXPECT_EQ(menu.getEntry(9), nullptr);
    // Checking one entry alone must leave the chosen entry 4 unchecked.
    menu.checkEntryAlone(2);
    EXPECT_TRUE(menu.isCheckEntry(2));
    EXPECT_FALSE(menu.isCheckEntry(4));
}

KIT_TEST(Control, SetValueStoresAndBounceValueClamps) {
    CControl c(CRect(0, 0, 10, 10), nullptr, 3);
    // setValue stores even what is out of range; bringing it into 0 to 1 is left to bounceValue,
    // which turns NaN into 0.
    struct Case {
        float set, bounced;
    } cases[] = {{0.25f, 0.25f}, {5.f, 1.f}, {-2.f, 0.f}, {std::nanf(""), 0.f}};
    for (const Case& k : cases) {
        c.setValue(k.set);
        // NaN is unequal to itself, so the stored value cannot be compared in that row.
        if (!std::isnan(k.set)) {
            EXPECT_FLOAT_EQ(c.getValue(), k.set) << "setValue keeps " << k.set;
        }
        c.bounceValue();
        EXPECT_FLOAT_EQ(c.getValue(), k.bounced);
    }
    // A menu holds entry indices above 1.
    COptionMenu menu(CRect(0, 0, 10, 10), nullptr, 1);
    menu.setValue(4.f);
    EXPECT_FLOAT_EQ(menu.getValue(), 4.f);
}

KIT_TEST(Control, CommandClickSetsTheDefault) {
    Window w;
    Listener l;
    auto* knob = new CAnimKnob(CRect(0, 0, 33, 33), &l, 5, 51, 33, nullptr);
    knob->setDefaultValue(0.25f);
    knob->setValue(0.9f);
    w.frame->addView(knob);
    // The left button with kControl, the Command key on the Mac, takes the default. A further
    // Shift, another modifier or the right button does not.
    struct Case {
        long buttons;
        bool takes;
    } cases[] = {{kLButton | kControl, true}, {kLButton | kApple, false}, {kLButton | kControl | kShift, false},
                 {kRButton | kControl, false}};
    for (const Case& c : cases) {
        // Set anew for each row, so that a default taken in one row does not hide a failure in the
        // next.
        knob->setValue(0.9f);
        EXPECT_EQ(knob->checkDefaultValue(c.buttons), c.takes) << c.buttons;
        EXPECT_FLOAT_EQ(knob->getValue(), c.takes ? 0.25f : 0.9f);
    }
    // Through the mouse: the press takes the default and asks for no drag.
    knob->setValue(0.9f);
    l.values.clear();
    CPoint p(10, 10);
    // This return value tells the frame not to send the moves and the release, so no drag can
    // change the value just set.
    EXPECT_EQ(knob->onMouseDown(p, kLButton | kControl), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.25f);
    // The listener hears the change exactly once.
    EXPECT_EQ(l.values, std::vector<float>{0.25f});
}

KIT_TEST(Knob, LinearDragAndGestures) {
    Window w;
    Listener l;
    auto* knob = new CKnob(CRect(10, 10, 50, 50), &l, 9, nullptr, nullptr);
    w.frame->addView(knob);
    knob->setValue(0.f);
    CPoint p(30, 30);
    knob->onMouseDown(p, kLButton);
    p(30, 30 - 100);  // up by half the drag range
    knob->onMouseMoved(p, kLButton);
    EXPECT_NEAR(knob->getValue(), 0.5f, 1e-5);
    // Movement to the right adds to movement upwards: 100 + 100 covers the whole range of 200
    // pixels, and the value reaches 1.
    p(30 + 100, 30 - 100);
    knob->onMouseMoved(p, kLButton);
    EXPECT_FLOAT_EQ(knob->getValue(), 1.f);
    knob->onMouseUp(p, kLButton);
    // The whole drag is one gesture for tag 9, however many moves it has.
    EXPECT_EQ(w.editor.began, std::vector<long>{9});
    EXPECT_EQ(w.editor.ended, std::vector<long>{9});
#if VSTGUI_FACE >= 350
    // From this face on the listener is told about the gesture too, not just the editor.
    EXPECT_EQ(l.begins, 1);
    EXPECT_EQ(l.ends, 1);
#endif
    // Shift divides the speed by the zoom factor.
    knob->setValue(0.f);
    // The same 100 pixels now count a quarter as much: 100 / (200 * 4) = 0.125.
    knob->setZoomFactor(4.f);
    p(30, 30);
    knob->onMouseDown(p, kLButton | kShift);
    p(30, 30 - 100);
    knob->onMouseMoved(p, kLButton | kShift);
    EXPECT_NEAR(knob->getValue(), 0.125f, 1e-5);
    knob->onMouseUp(p, kLButton);
    // The circular mode takes the angle: 135 degrees is the minimum, straight up the middle.
    w.editor.mode = kCircularMode;
    // Straight above the knob's centre at (30, 30). In this mode the press alone already sets the
    // value, without a drag.
    p(30, 10);
    knob->onMouseDown(p, kLButton);
    EXPECT_NEAR(knob->getValue(), 0.5f, 0.02);
    knob->onMouseUp(p, kLButton);
}

KIT_TEST(Buttons, OnOffKickAndMovie) {
    Window w;
    Listener l;
    auto* onOff = new COnOffButton(CRect(0, 0, 20, 10), &l, 1, nullptr);
    auto* kick = new CKickButton(CRect(30, 0, 50, 10), &l, 2, 10, nullptr);
    auto* movie = new CMovieButton(CRect(60, 0, 80, 10), &l, 3, 10, nullptr);
    w.frame->addView(onOff);
    w.frame->addView(kick);
    w.frame->addView(movie);

    // Each click flips the button, so two clicks are needed to see both values.
    click(onOff, 5, 5);
    click(onOff, 5, 5);
    EXPECT_EQ(l.values, (std::vector<float>{1.f, 0.f}));
    // The listener hears the flip inside a gesture, after the immediate idle (kPreListenerUpdate).
    EXPECT_EQ(w.editor.idles, 2);
    EXPECT_EQ(w.editor.began.size(), 2u);

    l.values.clear();
    // The kick button gives 1 on the press and 0 on the release, so one click already reports both
    // values. The movie button below needs two clicks, as the on-off button does.
    click(kick, 35, 5);
    EXPECT_EQ(l.values, (std::vector<float>{1.f, 0.f}));

    l.values.clear();
    click(movie, 65, 5);
    click(movie, 65, 5);
    EXPECT_EQ(l.values, (std::vector<float>{1.f, 0.f}));
    // A right click is left to whatever lies below.
    CPoint p(5, 5);
    EXPECT_EQ(onOff->onMouseDown(p, kRButton), kMouseEventNotHandled);
}

KIT_TEST(TextEdit, ReturnFocusLossAndEscape) {
    // Stands between the frame and the text field to record the messages the field sends to its
    // parent. The signature of notify differs between the faces; each branch must match its base
    // class, or the override does not compile.
    struct Parent : public CViewContainer {
        using CViewContainer::CViewContainer;
        std::vector<std::string> messages;
#if VSTGUI_FACE >= 360
        CMessageResult notify(CBaseObject*, IdStringPtr message) override {
            messages.push_back(message);
            return kMessageNotified;
        }
#else
        void notify(CView*, const char* message) override { messages.push_back(message); }
#endif
    };
    Window w;
    Listener l;
    auto* panel = new Parent(CRect(0, 0, 200, 100), w.frame);
    auto* edit = new CTextEdit(CRect(10, 10, 110, 30), &l, 1036, "Init", nullptr, 128);
    panel->addView(edit);
    w.frame->addView(panel);

    // The rows build on each other because they share one field. The last types "zz" and leaves
    // with Escape, which drops the typing and brings back "xy" from the row before.
    struct Case {
        const char* typed;
        uint16_t endKey;  // Mac key code that ends the edit, 0: a click elsewhere
        const char* text;
        bool returnPressed;
    } cases[] = {{"Pad", 36, "Pad", true}, {"xy", 0, "xy", false}, {"zz", 53, "xy", false}};
    for (const Case& c : cases) {
        l.values.clear();
        panel->messages.clear();
        // The point lies within the field, and the click starts the editing. The typed text then
        // replaces the old one: the first row ends with "Pad", not "InitPad".
        platform::desktop::mouseDown(w.window, 20, 20);
        platform::desktop::mouseUp(w.window, 20, 20);
        ASSERT_TRUE(edit->isEditing());
        platform::desktop::typeText(w.window, c.typed);
        if (c.endKey) {
            platform::desktop::keyDown(w.window, c.endKey);
        } else {
            // This point is on the panel but outside the field, so the edit ends by losing the
            // focus.
            platform::desktop::mouseDown(w.window, 150, 80);
            platform::desktop::mouseUp(w.window, 150, 80);
        }
        EXPECT_FALSE(edit->isEditing());
        EXPECT_STREQ(edit->getText(), c.text);
        EXPECT_EQ(edit->bWasReturnPressed, c.returnPressed);
        // The listener hears one value and the parent one message however the edit ends, even
        // after Escape.
        EXPECT_EQ(l.values.size(), 1u);
        EXPECT_EQ(panel->messages, std::vector<std::string>{"LooseFocus"});
    }
    // Texts are kept to 255 bytes.
    edit->setText(std::string(300, 'a').c_str());
    // Room for the 255 bytes that are kept and the terminating zero.
    char out[256];
    edit->getText(out);
    EXPECT_EQ(std::strlen(out), 255u);
}

#if VSTGUI_FACE == 300
KIT_TEST(Bitmap, ColourKeyTransparency) {
    ResourceBundle bundle;
    // Two pixels: the key colour and red.
    bundle.writeBitmap(129, 2, 1, {13, 10, 19, 255, 255, 0, 0, 255});
    CBitmap bitmap(129);
    Window w(4, 4);
    DrawTarget t;
    ASSERT_TRUE(w.frame->windowTarget(t));
    CDrawContext context(t, w.frame);
    // White differs from both bitmap pixels, so a pixel that was left out can be told from one
    // that was drawn.
    context.setFillColor(kWhiteCColor);
    context.fillRect(CRect(0, 0, 4, 4));
    CRect r(0, 0, 2, 1);
    bitmap.drawTransparent(&context, r);
    EXPECT_EQ(w.pixel(0, 0), (std::vector<int>{13, 10, 19}));  // no key set yet: drawn
    bitmap.setTransparentColor(MakeCColor(13, 10, 19, 255));
    // Painted white again, since the key-coloured pixel from the first drawing would otherwise
    // still be there.
    context.fillRect(CRect(0, 0, 4, 4));
    bitmap.drawTransparent(&context, r);
    // The pixel that matches the key stays white, while the red one beside it is drawn.
    EXPECT_EQ(w.pixel(0, 0), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(w.pixel(1, 0), (std::vector<int>{255, 0, 0}));
    bitmap.draw(&context, r);  // draw ignores the key
    EXPECT_EQ(w.pixel(0, 0), (std::vector<int>{13, 10, 19}));
}
#endif
