// The editor's control classes on their own: the knob's frame choice and drags, the slider's
// slowed travel, the buttons and the label's bounded text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

#include "pravex/editor/Controls.h"
#include "tools/artkit/Png.h"

using namespace VSTGUI;

namespace {

// Fixes the knob mode to linear, so the drags below are measured by pointer distance and not by
// the angle around the knob.
class LinearEditor : public VSTGUIEditorInterface {
public:
    int32_t getKnobMode() const override { return kLinearMode; }
};

// Logs the listener calls of a control. All three kinds go into one list, so a test can check
// their order as well as their number; the values are kept apart and grow only with the value
// calls.
struct Recorder : CControlListener {
    std::vector<std::string> calls;
    std::vector<float> values;
    void valueChanged(CControl* c) override
    {
        calls.push_back("value");
        values.push_back(c->getValue());
    }
    void controlBeginEdit(CControl*) override { calls.push_back("begin"); }
    void controlEndEdit(CControl*) override { calls.push_back("end"); }
    int count(const char* what) const
    {
        int n = 0;
        for (const std::string& c : calls)
            n += c == what;
        return n;
    }
};

// Owns the frame that the controls are added to. The editor is declared first because the frame
// takes its address, and it outlives the frame because the destructor body runs before the members
// are destroyed. Views added to the frame go with it, which is why the tests do not release them.
struct Kit {
    LinearEditor editor;
    CFrame* frame = new CFrame(CRect(0, 0, 400, 400), nullptr, &editor);
    ~Kit() { delete frame; }
};

// Builds a knob over a strip of 36 x 36 pictures stacked vertically. The knob keeps its own
// reference to the strip, so the local one is given up at once. The returned pointer is only
// borrowed: the frame owns the knob, and it is valid as long as the kit lives.
CGuiKnob* newKnob(Kit& kit, Recorder& r, int frames)
{
    CBitmap* strip = new CBitmap(*kit.frame, 36, 36 * frames);
    CGuiKnob* knob = new CGuiKnob(CRect(100, 100, 136, 136), &r, 7, strip, CPoint(0, 0));
    strip->forget();
    kit.frame->addView(knob);
    return knob;
}

}  // namespace

TEST(CGuiKnob, FrameChoiceCutsTheRangeIntoEqualBands)
{
    Kit kit;
    Recorder r;
    CGuiKnob* knob = newKnob(kit, r, 63);
    EXPECT_EQ(knob->NumFrames(), 63);
    // The frame is trunc(value x 63), held within 0..62: 0.5 gives 31.5 and so 31, while 1 would
    // give 63 and is held at 62. NaN has to land on frame 0 as well, since it has no usable
    // integer value.
    const struct {
        float value;
        int frame;
    } cases[] = {{0.f, 0}, {0.5f, 31}, {1.f, 62}, {0.999f, 62}, {1.f / 63, 1}, {-0.2f, 0}, {1.5f, 62},
                 {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(knob->FrameOf(c.value), c.frame) << c.value;
    CGuiKnob* single = newKnob(kit, r, 1);
    EXPECT_EQ(single->FrameOf(0.9f), 0);
}

TEST(CGuiKnob, LinearDragOf210PixelsCoversTheRangeAQuarterWithShift)
{
    // Each drag starts at (110, 110). Going right to 330 is 220 pixels, more than the full 210, so
    // the value stops at 1; 105 pixels give 0.5. With shift the range takes 840 pixels, so 210 of
    // them give 0.25.
    const struct {
        long buttons;
        CPoint to;
        float expected;
    } cases[] = {
        {kLButton, CPoint(330, 110), 1.f},            // right
        {kLButton, CPoint(110, -100), 1.f},           // up
        {kLButton, CPoint(215, 110), 0.5f},           // half way
        {kLButton | kShift, CPoint(320, 110), 0.25f}, // fine
        {kLButton, CPoint(0, 110), 0.f},              // left, clamped
    };
    for (const auto& c : cases) {
        Kit kit;
        Recorder r;
        CGuiKnob* knob = newKnob(kit, r, 63);
        knob->setValue(0.f);
        // The mouse handlers take their point by reference, so each call gets a copy of its own
        // and the case table stays constant.
        CPoint down(110, 110), to = c.to, up = c.to;
        knob->onMouseDown(down, c.buttons);
        knob->onMouseMoved(to, c.buttons);
        knob->onMouseUp(up, 0);
        EXPECT_NEAR(knob->getValue(), c.expected, 1e-5) << c.to.h << "," << c.to.v;
        EXPECT_EQ(r.count("begin"), 1);
        EXPECT_EQ(r.count("end"), 1);
        EXPECT_EQ(r.calls.front(), "begin");
        EXPECT_EQ(r.calls.back(), "end");
    }
}

TEST(CGuiKnob, ShiftMidDragDoesNotJumpAndSteppedKnobReportsOnlySteps)
{
    Kit kit;
    Recorder r;
    CGuiKnob* knob = newKnob(kit, r, 63);
    knob->setValue(0.f);
    CPoint down(110, 110), a(215, 110), b(216, 110), c(320, 110);
    knob->onMouseDown(down, kLButton);
    knob->onMouseMoved(a, kLButton);
    EXPECT_NEAR(knob->getValue(), 0.5f, 1e-5);
    // Shift pressed at 106 px: the value goes on from there at a quarter of the speed.
    knob->onMouseMoved(b, kLButton | kShift);
    EXPECT_NEAR(knob->getValue(), 106.f / 210, 1e-5);
    // From 216 to 320 is 104 pixels at the slow rate, added to the 106/210 already reached, about
    // 0.629 in all. Applying the slow rate to the whole drag from 110 would make the value fall
    // back when shift is pressed.
    knob->onMouseMoved(c, kLButton | kShift);
    EXPECT_NEAR(knob->getValue(), 106.f / 210 + 104.f / 840, 1e-5);

    Recorder rs;
    // Five frames make four steps of 0.25, each 52.5 pixels wide. The pointer moves one pixel at a
    // time, so the knob must add up the travel between reports; rounding each small move by itself
    // would leave it at 0.
    CGuiKnob* stepped = newKnob(kit, rs, 5);
    stepped->SetKnobMode(1);
    stepped->setValue(0.f);
    CPoint d(110, 110);
    stepped->onMouseDown(d, kLButton);
    for (int x = 111; x <= 330; ++x) {
        CPoint p(x, 110);
        stepped->onMouseMoved(p, kLButton);
    }
    for (float v : rs.values) {
        const float steps = v * 4;
        EXPECT_NEAR(steps, std::round(steps), 1e-5) << v;
    }
    EXPECT_FLOAT_EQ(stepped->getValue(), 1.f);
}

TEST(CVSlider, FullTravelMovesAThirdATwelfthWithShiftAndUpRaises)
{
    // The handle travels 60 pixels, from 10 to 70, and that full travel changes the value by a
    // third; 30 pixels give 1/6. The press at 40 must not pull the value towards the pointer, and
    // 0.9 + 1/3 stops at 1.
    const struct {
        float start;
        long buttons;
        double dy;  // pointer travel, negative is up
        float expected;
    } cases[] = {
        {0.f, kLButton, -60, 1.f / 3},
        {0.5f, kLButton, -30, 0.5f + 1.f / 6},
        {0.5f, kLButton, 60, 0.5f - 1.f / 3},
        {0.9f, kLButton, -60, 1.f},
    };
    for (const auto& c : cases) {
        Kit kit;
        Recorder r;
        CBitmap* handle = new CBitmap(*kit.frame, 14, 8);
        CVSlider* slider = new CVSlider(CRect(10, 10, 24, 78), &r, 3, 10, 70, handle, nullptr, CPoint(0, 0),
                                        kBottom);
        handle->forget();
        kit.frame->addView(slider);
        slider->setValue(c.start);
        CPoint down(17, 40), to(17, 40 + c.dy), up = to;
        slider->onMouseDown(down, c.buttons);
        slider->onMouseMoved(to, c.buttons);
        slider->onMouseUp(up, 0);
        EXPECT_NEAR(slider->getValue(), c.expected, 1e-5) << c.start << " " << c.dy;
        EXPECT_EQ(r.count("begin"), 1);
        EXPECT_EQ(r.count("end"), 1);
    }
    // Shift: the press only anchors; the drag moves a twelfth per travel.
    Kit kit;
    Recorder r;
    CBitmap* handle = new CBitmap(*kit.frame, 14, 8);
    CVSlider* slider = new CVSlider(CRect(10, 10, 24, 78), &r, 3, 10, 70, handle, nullptr, CPoint(0, 0), kBottom);
    handle->forget();
    kit.frame->addView(slider);
    CPoint down(17, 70), to(17, 10);
    slider->onMouseDown(down, kLButton | kShift);
    // A move that stays on the press point must add nothing, so the result comes from the 60
    // pixels of the next move alone.
    slider->onMouseMoved(down, kLButton | kShift);
    slider->onMouseMoved(to, kLButton | kShift);
    EXPECT_NEAR(slider->getValue(), 1.f / 12, 1e-5);
}

TEST(Buttons, NoteSwitchAndTabButtons)
{
    Kit kit;
    Recorder r;
    // With click velocity on, the height of the press sets the value. The button is 101 pixels
    // high, so row 50 is 50/100 = 0.5 of the way. Letting go returns it to 0, and no edit is ever
    // begun.
    CNoteButton* note = new CNoteButton(CRect(0, 0, 20, 101), &r, 1, 101, nullptr, CPoint(0, 0));
    kit.frame->addView(note);
    note->SetClickVelocity(true);
    CPoint p(5, 50);
    note->onMouseDown(p, kLButton);
    CRect vs;
    note->getViewSize(vs);
    EXPECT_NEAR(note->getValue(), 0.5f, 1e-5) << vs.top << " " << vs.bottom << " " << p.v;
    note->onMouseUp(p, 0);
    EXPECT_EQ(note->getValue(), 0.f);
    EXPECT_EQ(r.count("begin"), 0);

    Recorder rs;
    CSwitchButton* sw = new CSwitchButton(CRect(0, 0, 40, 10), &rs, 2, 10, nullptr, CPoint(0, 0));
    kit.frame->addView(sw);
    sw->SetSwitchMode(1);
    // The button is 40 wide, so 5 falls in its left half and 30 in its right half, which stand for
    // 0 and 1.
    CPoint left(5, 5), right(30, 5);
    sw->onMouseDown(right, kLButton);
    EXPECT_EQ(sw->getValue(), 1.f);
    sw->onMouseDown(right, kLButton);  // the lit side: nothing
    EXPECT_EQ(rs.count("value"), 1);
    sw->onMouseDown(left, kLButton);
    EXPECT_EQ(sw->getValue(), 0.f);
    // Three presses but two edits: the press on the lit side begins none.
    EXPECT_EQ(rs.count("begin"), 2);

    Recorder rt;
    CTabBarButton* tab = new CTabBarButton(CRect(0, 0, 40, 10), &rt, 3, 10, nullptr, CPoint(0, 0));
    kit.frame->addView(tab);
    // The tab reports its press once and is back at 0 as soon as the call returns, so its value
    // cannot be used to tell which tab is chosen.
    tab->onMouseDown(left, kLButton);
    EXPECT_EQ(tab->getValue(), 0.f);
    EXPECT_EQ(rt.count("value"), 1);
}

TEST(CLabel, CopiesAtMost255Bytes)
{
    CLabel label(CRect(0, 0, 10, 10));
    const std::string longText(400, 'a');
    label.setLabel(longText.c_str());
    EXPECT_EQ(std::string(label.getLabel()), std::string(255, 'a'));
    // Text with percent signs must come back unchanged, which shows that the label copies it and
    // does not use it as a format string.
    label.setLabel("%s%n");
    EXPECT_STREQ(label.getLabel(), "%s%n");
}

TEST(CBitmapView, AClickClosesTheModalViewAndReleasesIt)
{
    Kit kit;
    CBitmap* picture = new CBitmap(*kit.frame, 40, 20);
    CBitmapView* view = new CBitmapView(CRect(10, 10, 50, 30), picture, 128, CPoint(0, 0));
    picture->forget();
    EXPECT_TRUE(view->getTransparency());
    // The frame takes over the reference from new. With the one added below there are two, and
    // closing the modal view drops the frame's, so the count ends at 1 and the last forget
    // destroys the view.
    kit.frame->setModalView(view);
    view->remember();  // this test's own reference, to look at the view afterwards
    CPoint inside(20, 20);
    // Only the left button closes the view; a right click is passed over and leaves it modal.
    EXPECT_EQ(kit.frame->onMouseDown(inside, kRButton), kMouseEventNotHandled);
    EXPECT_EQ(kit.frame->getModalView(), view);
    EXPECT_EQ(kit.frame->onMouseDown(inside, kLButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(kit.frame->getModalView(), nullptr);
    EXPECT_EQ(view->getNbReference(), 1);
    view->forget();

    CBitmapView opaque(CRect(0, 0, 4, 4), nullptr, 255, CPoint(0, 0));
    EXPECT_FALSE(opaque.getTransparency());
}

// The three ways the view draws its picture, on a white surface: opaque (alpha 255, or with its
// transparency switched off) copies every pixel; a partial alpha blends the picture in, key colour
// and all; alpha 0 leaves out the pixels of the picture's transparent colour.
TEST(CBitmapView, DrawsOpaqueBlendedOrColourKeyed)
{
    Kit kit;
    const uint8_t key[3] = {13, 10, 19};
    // Two pixels: the first has exactly the key colour and the second is pure red, so one row
    // shows both what is keyed out and what is drawn.
    const std::vector<uint8_t> rgba = {key[0], key[1], key[2], 255, 255, 0, 0, 255};
    // The process id keeps test processes running side by side from writing and removing the same
    // file.
    const std::string path = ::testing::TempDir() + "bitmapview-" + std::to_string(getpid()) + ".png";
    ASSERT_TRUE(artkit::writePng(path, 2, 1, rgba.data()));
    CBitmap* picture = new CBitmap(*kit.frame, 2, 1);
    ASSERT_TRUE(picture->loadFromFile(path.c_str()));
    std::remove(path.c_str());
    picture->setTransparentColor(MakeCColor(key[0], key[1], key[2], 255));

    enum Kind { kOpaque, kBlended, kKeyed };
    const struct { const char* what; uint8_t alpha; bool transparency; Kind kind; } cases[] = {
        {"alpha 255", 255, false, kOpaque},
        {"alpha 128, transparency off", 128, false, kOpaque},
        {"alpha 128", 128, true, kBlended},
        {"alpha 0", 0, true, kKeyed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t surface[8];
        // Start each case on white, so that a pixel left undrawn can be told from both picture
        // colours.
        std::memset(surface, 255, sizeof surface);
        DrawTarget target;
        target.pixels = surface;
        target.width = 2;
        target.height = 1;
        // Two pixels of four bytes each, with no padding.
        target.rowBytes = 8;
        target.clip = CRect(0, 0, 2, 1);
        CDrawContext context(target, kit.frame);
        CBitmapView view(CRect(0, 0, 2, 1), picture, c.alpha, CPoint(0, 0));
        view.setTransparency(c.transparency);
        // Marked dirty by hand, so that the check after drawing proves that draw clears the flag.
        view.setDirty(true);
        view.draw(&context);
        EXPECT_FALSE(view.isDirty());
        // The surface is blue, green, red, alpha.
        auto rgb = [&](int x) { return std::vector<int>{surface[4 * x + 2], surface[4 * x + 1], surface[4 * x]}; };
        switch (c.kind) {
        case kOpaque:
            EXPECT_EQ(rgb(0), (std::vector<int>{13, 10, 19}));
            EXPECT_EQ(rgb(1), (std::vector<int>{255, 0, 0}));
            break;
        case kBlended:
            // Red over white at alpha 128: red stays 255, while green and blue become 255 x
            // 127/255 = 127.
            EXPECT_EQ(rgb(1)[0], 255);
            EXPECT_NEAR(rgb(1)[1], 127, 1);
            EXPECT_NEAR(rgb(1)[2], 127, 1);
            EXPECT_NEAR(rgb(0)[0], (13 + 255) / 2, 2);  // the key colour is blended in too
            EXPECT_NEAR(rgb(0)[2], (19 + 255) / 2, 2);
            break;
        case kKeyed:
            // The key pixel is left out, so the white surface shows through; the red pixel is
            // copied at full strength although alpha is 0.
            EXPECT_EQ(rgb(0), (std::vector<int>{255, 255, 255}));
            EXPECT_EQ(rgb(1), (std::vector<int>{255, 0, 0}));
            break;
        }
    }
    // The picture is shared by the views of all four cases, so the test's own reference is held
    // until the loop has ended.
    picture->forget();
}
