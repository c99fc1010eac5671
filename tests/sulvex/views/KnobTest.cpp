// Knobs: the angle mapping of CKnob and the bound, drag-driven Tenro_AnimKnob.
#include "FrameFixture.h"

#include "sulvex/framework/ParameterProperty.h"
#include "sulvex/framework/ParameterPropertySetup.h"
#include "sulvex/gui/toolkit/CBitmap.h"
#include "sulvex/gui/toolkit/CKnob.h"
#include "sulvex/gui/toolkit/TenroFrameServices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using Arbel::ParameterProperty;
using Tenro::CPoint;
using Tenro::CRect;
using Tenro::Tenro_AnimKnob;
using Tenro::Tenro_AnimKnobInfo;

namespace {

// Each constant is a single bit, so a case combines a button with a modifier by OR, as in kLeft |
// kShift.
constexpr long kLeft = 2, kMiddle = 4, kRight = 8, kShift = 16, kCommand = 32;

// The current value and the default are separate arguments, so a test can tell a reset (to def)
// from an unchanged value. The tag is what the knob later reports from getTag and what appears in
// the frame's edit record.
void setUp(ParameterProperty& p, float lo, float hi, float value, float def, int tag)
{
    const Arbel::ParameterPropertySetup rec{"Knob", "Knob", "Knob", "", lo, hi, value, def, 1, 0.0f, 10, tag, 0};
    p.setup(&rec);
}

// With all four flags left false, makeKnob builds a plain knob with linear drags and a rectangular
// hit area.
struct KnobSetup
{
    bool useSnap = false;
    bool useSteps = false;
    bool circular = false;
    bool springBack = false;
};

// The knob covers 10 to 50 on both axes, so its centre is (30, 30), the point where most tests
// press. The caller owns the result: it either hands the knob to a frame with addView or releases
// it with forget. A strip is read as images 40 pixels high, the height of the knob.
Tenro_AnimKnob* makeKnob(ParameterProperty* p, const KnobSetup& s = KnobSetup(), Tenro::CBitmap* strip = nullptr)
{
    Tenro_AnimKnobInfo info;
    info.size = CRect(10, 10, 50, 50);
    info.attachedProperty = p;
    info.bitmap = strip;
    info.imageHeight = strip ? 40 : 0;
    info.useSnap = s.useSnap;
    info.useSteps = s.useSteps;
    info.circularHit = s.circular;
    info.springBack = s.springBack;
    info.createObject();
    return static_cast<Tenro_AnimKnob*>(info.createdView);
}

} // namespace

TEST(KnobTest, AngleMappingRunsFromLowerLeftToLowerRight)
{
    // The knob is 40 x 40, so angles are taken around (20, 20). The lower left corner gives 0,
    // straight up gives 0.5 and the lower right corner gives 1. The gap at the bottom has no value
    // of its own: (22, 39) lies 2 px right of the centre line and goes to 1, while (18, 39) goes
    // to 0.
    Tenro::CKnob knob(CRect(0, 0, 40, 40), nullptr, 0, nullptr, nullptr);
    struct Case { CPoint local; float value; };
    const Case cases[] = {{CPoint(0, 40), 0.0f}, {CPoint(20, 0), 0.5f}, {CPoint(40, 40), 1.0f},
                          {CPoint(22, 39), 1.0f} /* in the gap, right half */, {CPoint(18, 39), 0.0f}};
    for (Case c : cases)
        EXPECT_NEAR(knob.valueFromPoint(c.local), c.value, 1e-4) << c.local.x << "," << c.local.y;
    knob.setValue(0.5f);
    CPoint p;
    knob.valueToPoint(p);
    EXPECT_NEAR(p.x, 20.5, 1e-5); // straight up, inset 3
    EXPECT_NEAR(p.y, 3.5, 1e-5);
    Tenro::VstKeyCode key;
    // Codes 11 and 14 lower the value, 12 and 13 raise it. One press moves 0.1, so 0.5 becomes 0.4
    // here, and the Shift press after it adds 0.01 to reach 0.41.
    key.virt = 11;
    EXPECT_EQ(knob.onKeyDown(key), 1);
    EXPECT_NEAR(knob.getValue(), 0.4f, 1e-6);
    key.virt = 13;
    key.modifier = 1; // right with Shift: a tenth of a step
    EXPECT_EQ(knob.onKeyDown(key), 1);
    EXPECT_NEAR(knob.getValue(), 0.41f, 1e-6);
    key.character = 'a';
    key.virt = 0;
    // A return of -1 means the key was not handled, which leaves it to others.
    EXPECT_EQ(knob.onKeyDown(key), -1);
}

TEST(KnobTest, DragsWheelsAndResetsWriteTheProperty)
{
    struct Case { const char* name; long buttons; double dy; float expected; };
    // Expected values follow 0.5 - dy / 400, or dy / 4000 for a fine drag: 40 px up gives 0.5 +
    // 0.1, and with Shift 0.5 + 0.01. A drag of 400 px would reach 1.5 and is held at 1. The two
    // reset cases also move by 40 px, so a result of exactly 0.25 shows that the movement adds
    // nothing after a reset.
    const Case cases[] = {
        {"40 px up over the range of 400", kLeft, -40, 0.6f},
        {"40 px down", kLeft, 40, 0.4f},
        {"Shift is ten times finer", kLeft | kShift, -40, 0.51f},
        {"the right button is fine too", kRight, -40, 0.51f},
        {"beyond the range clamps", kLeft, -400, 1.0f},
        {"Command-click resets to the default", kLeft | kCommand, -40, 0.25f},
        {"middle-click resets", kMiddle, -40, 0.25f},
    };
    for (const Case& c : cases) {
        // The property is declared before the frame and therefore destroyed after it, since the
        // knob handed to the frame is bound to this property.
        ParameterProperty p;
        setUp(p, 0, 1, 0.5f, 0.25f, 5);
        views_test::RecordingFrame frame(CRect(0, 0, 100, 100));
        Tenro_AnimKnob* knob = makeKnob(&p);
        frame.addView(knob);
        EXPECT_EQ(knob->getTag(), 5);
        CPoint first(30, 30), to(30, 30 + c.dy);
        knob->onMouseDown(first, c.buttons);
        knob->onMouseMoved(to, c.buttons);
        knob->onMouseUp(to, 0);
        EXPECT_NEAR(p.getValue(), c.expected, 1e-5) << c.name;
        EXPECT_NEAR(knob->getValue(), c.expected, 1e-5) << c.name;
        // The edit record holds the tag when an edit begins and -(1000 + tag) when it ends, so tag
        // 5 gives 5 first and -1005 last. Just the two ends are compared, which leaves room for
        // other entries between them.
        EXPECT_EQ(frame.editor.edits.front(), 5) << c.name;
        EXPECT_EQ(frame.editor.edits.back(), -1005) << c.name;
    }
    struct Wheel { long buttons; float distance; float expected; };
    // One wheel unit is 0.1 of the range, or 0.01 with Shift, and the sign gives the direction: -2
    // takes 0.5 to 0.3.
    for (Wheel w : {Wheel{0, 1, 0.6f}, Wheel{kShift, 1, 0.51f}, Wheel{0, -2, 0.3f}}) {
        ParameterProperty p;
        setUp(p, 0, 1, 0.5f, 0.25f, 5);
        Tenro_AnimKnob* knob = makeKnob(&p);
        EXPECT_TRUE(knob->onWheel(CPoint(30, 30), w.distance, w.buttons));
        EXPECT_NEAR(p.getValue(), w.expected, 1e-5);
        EXPECT_NEAR(knob->getShownValue(), w.expected, 1e-5); // the wheel jumps, it does not glide
        // This knob was not given to a frame, so the test releases it itself, while the property
        // it is bound to still exists.
        knob->forget();
    }
}

// Up and Right raise the bound knob by the wheel step, Down and Left lower it (a tenth with
// Shift); each key writes the property inside one begin and end of an edit.
TEST(KnobTest, ArrowKeysWriteTheBoundProperty)
{
    ParameterProperty p;
    setUp(p, 0, 1, 0.5f, 0.25f, 5);
    views_test::RecordingFrame frame(CRect(0, 0, 100, 100));
    Tenro_AnimKnob* knob = makeKnob(&p);
    frame.addView(knob);
    struct Case { unsigned char virt; unsigned char modifier; float expected; };
    // The cases build on each other and must keep their order: 0.5, 0.6, 0.7, then 0.69 with
    // Shift, then 0.59.
    const Case cases[] = {{13, 0, 0.6f}, {12, 0, 0.7f}, {14, 1, 0.69f}, {11, 0, 0.59f}};
    for (const Case& c : cases) {
        // Clearing the record first lets the comparison below demand exactly one begin and one end
        // for this key.
        frame.editor.edits.clear();
        Tenro::VstKeyCode key;
        key.virt = c.virt;
        key.modifier = c.modifier;
        EXPECT_EQ(knob->onKeyDown(key), 1);
        EXPECT_NEAR(p.getValue(), c.expected, 1e-5) << int(c.virt);
        EXPECT_NEAR(knob->getShownValue(), c.expected, 1e-5) << int(c.virt);
        EXPECT_EQ(frame.editor.edits, (std::vector<long>{5, -1005})) << int(c.virt);
    }
    Tenro::VstKeyCode other;
    other.character = 'a';
    EXPECT_EQ(knob->onKeyDown(other), -1);
    EXPECT_NEAR(p.getValue(), 0.59f, 1e-5);
}

// The polling form follows the pointer while the left button is down: with Option a linear
// drag over 200 pixels; the loop ends at the release.
TEST(KnobTest, PollingDragFollowsThePointerUntilTheRelease)
{
    struct Listener : Tenro::CControlListener
    {
        void valueChanged(Tenro::CControl*) override { ++changes; }
        int changes = 0;
    } listener;
    views_test::RecordingFrame frame(CRect(0, 0, 100, 100));
    auto* knob = new Tenro::CKnob(CRect(0, 0, 40, 40), &listener, 7, nullptr, nullptr);
    frame.addView(knob);
    knob->setValue(0.5f);
    // Pressed outside the knob, so that only the poll moves it.
    platform::desktop::mouseDown(frame.window, 80, 80, 1, optionKey);
    int step = 0;
    // The polling loop calls this while it waits, so it plays the user: the first call moves the
    // pointer up 40 px and the second releases the button. Without the release the scripted button
    // would stay down and the loop would have no reason to end.
    frame.editor.onIdle = [&] {
        if (++step == 1)
            platform::desktop::mouseDrag(frame.window, 80, 40, optionKey);
        else if (step == 2)
            platform::desktop::mouseUp(frame.window, 80, 40, optionKey);
    };
    Tenro::CDrawContext* context = frame.createDrawContext();
    ASSERT_NE(context, nullptr);
    CPoint where(80, 80);
    frame.editor.edits.clear();
    // This call returns after the release, having run the whole drag inside it.
    knob->mouse(context, where, kLeft | 64);
    context->forget();
    // The callback refers to locals of this test, so it is taken out as soon as the drag is over.
    frame.editor.onIdle = nullptr;
    // 40 px over a range of 200 is 0.2, added to the starting 0.5.
    EXPECT_NEAR(knob->getValue(), 0.7f, 1e-5);
    // One report per pointer position polled (80, 80 and 80, 40): the value is not drawn between.
    EXPECT_EQ(listener.changes, 2);
    EXPECT_EQ(frame.editor.edits, (std::vector<long>{7, -1007}));
    EXPECT_EQ(step, 2);
}

TEST(KnobTest, SnapStepsAndSpringBack)
{
    {
        ParameterProperty p;
        setUp(p, 0, 1, 0.5f, 0.5f, 1);
        KnobSetup s;
        s.useSnap = true;
        Tenro_AnimKnob* knob = makeKnob(&p, s);
        CPoint first(30, 30);
        knob->onMouseDown(first, kLeft);
        struct Step { double dy; float expected; };
        // 0.05 of snap dead zone either side: 20 px of travel hold the middle.
        for (Step st : {Step{-10, 0.5f}, Step{-20, 0.5f}, Step{-40, 0.55f}, Step{20, 0.5f}, Step{40, 0.45f}}) {
            CPoint to(30, 30 + st.dy);
            knob->onMouseMoved(to, kLeft);
            EXPECT_NEAR(p.getValue(), st.expected, 1e-5) << st.dy;
        }
        knob->forget();
    }
    {
        ParameterProperty p;
        // The property runs from 0 to 9 while the knob works from 0 to 1. A travel of 0.53 is 4.77
        // in property units and goes to the nearest step, 5, which the knob reports as 5/9.
        // Cutting off the fraction would give 4.
        setUp(p, 0, 9, 0, 0, 1);
        KnobSetup s;
        s.useSteps = true;
        Tenro_AnimKnob* knob = makeKnob(&p, s);
        CPoint first(30, 30), to(30, 30 - 212); // 0.53 of travel
        knob->onMouseDown(first, kLeft);
        knob->onMouseMoved(to, kLeft);
        EXPECT_EQ(p.getValue(), 5.0f);
        EXPECT_NEAR(knob->getValue(), 5.0f / 9.0f, 1e-6);
        // A value written straight to the property reaches the knob without any drag.
        p.setValue(7.0f);
        EXPECT_NEAR(knob->getValue(), 7.0f / 9.0f, 1e-6);
        knob->forget();
    }
    {
        ParameterProperty p;
        // The default, 0.2, differs from the starting value, 0.5, so the check after the release
        // proves that the knob springs to the default and not back to where the drag began.
        setUp(p, 0, 1, 0.5f, 0.2f, 1);
        KnobSetup s;
        s.springBack = true;
        Tenro_AnimKnob* knob = makeKnob(&p, s);
        CPoint first(30, 30), to(30, 0);
        knob->onMouseDown(first, kLeft);
        knob->onMouseMoved(to, kLeft);
        EXPECT_GT(p.getValue(), 0.5f);
        knob->onMouseUp(to, 0);
        EXPECT_EQ(p.getValue(), 0.2f);
        knob->forget();
    }
}

TEST(KnobTest, HostChangesGlideAndStopNearTheTarget)
{
    ParameterProperty p;
    setUp(p, 0, 1, 0, 0, 1);
    Tenro_AnimKnob* knob = makeKnob(&p);
    // Drawing once before the change settles the shown value at 0. A null context is accepted
    // here, and the glide still advances with each draw.
    knob->draw(nullptr);
    p.setValue(1.0f);
    knob->draw(nullptr);
    // The first draw covers 0.4 of the distance from 0 to 1. The knob stays dirty so that it is
    // drawn again.
    EXPECT_NEAR(knob->getShownValue(), 0.4f, 1e-6);
    EXPECT_TRUE(knob->isDirty());
    int draws = 1;
    // The limit of 100 turns a glide that does not settle into a failed test instead of an endless
    // loop.
    while (knob->isDirty() && draws < 100) {
        knob->draw(nullptr);
        ++draws;
    }
    EXPECT_FALSE(knob->isDirty());
    // The comparison is exact: the last step lands on the target itself, not merely close to it.
    EXPECT_EQ(knob->getShownValue(), 1.0f);
    EXPECT_LT(draws, 20);
    knob->forget();
}

TEST(KnobTest, CircularHitAndDisabledKnobsIgnoreTheWheel)
{
    ParameterProperty p;
    setUp(p, 0, 1, 0.5f, 0.5f, 1);
    KnobSetup s;
    s.circular = true;
    Tenro_AnimKnob* knob = makeKnob(&p, s);
    EXPECT_EQ(knob->getHitRadius(), 20);
    EXPECT_TRUE(knob->hitTest(CPoint(30, 30)));
    // (11, 11) is inside the rectangle but about 26.9 px from the centre, beyond the hit radius of
    // 20.
    EXPECT_FALSE(knob->hitTest(CPoint(11, 11)));
    EXPECT_FALSE(knob->onWheel(CPoint(11, 11), 1.0f, 0));
    CPoint corner(11, 11);
    EXPECT_EQ(knob->onMouseMoved(corner, 0), 2);
    knob->setEnabled(false);
    // The point is now the centre, which passes the hit test, so the refusal comes from the knob
    // being disabled.
    EXPECT_FALSE(knob->onWheel(CPoint(30, 30), 1.0f, 0));
    EXPECT_EQ(p.getValue(), 0.5f);
    EXPECT_TRUE(knob->isTypeOf("Tenro_AnimKnob"));
    EXPECT_TRUE(knob->isTypeOf("CAnimKnob"));
    EXPECT_TRUE(knob->isTypeOf("CKnob"));
    EXPECT_STREQ(knob->getClassName(), "Tenro_AnimKnob");
    knob->forget();
}

TEST(KnobTest, FilmstripHalfwayBlendsBothImagesAndDisabledFades)
{
    // Two images of 40 x 40: the first opaque red, the second opaque blue.
    auto* strip = new Tenro::CBitmap();
    strip->setSize(40, 80);
    const QuarnAGG::Image& img = strip->getImage();
    for (unsigned y = 0; y < 80; ++y)
        for (unsigned x = 0; x < 40; ++x) {
            unsigned char* px = img.row(y) + x * 4;
            px[0] = y < 40 ? 0 : 255; // blue
            px[1] = 0;
            px[2] = y < 40 ? 255 : 0; // red
            px[3] = 255;
        }
    struct Case { float value; bool enabled; int red, blue; };
    // With two images, 0 shows the first, 1 the second, and 0.5 lies halfway, giving about 128 of
    // each colour. The disabled case draws the first image with its red much weakened.
    const Case cases[] = {{0.0f, true, 255, 0}, {1.0f, true, 0, 255}, {0.5f, true, 128, 128}, {0.0f, false, 60, 0}};
    for (const Case& c : cases) {
        ParameterProperty p;
        setUp(p, 0, 1, c.value, 0, 1);
        views_test::RecordingFrame frame(CRect(0, 0, 60, 60));
        Tenro_AnimKnob* knob = makeKnob(&p, KnobSetup(), strip);
        frame.addView(knob);
        knob->setVisible(true); // shown value = value, no glide
        knob->setEnabled(c.enabled);
        Tenro::CDrawContext* context = Tenro::frameCreateDrawContext(&frame);
        knob->draw(context);
        context->forget();
        const agg::pixel_map* map = frame.getPixelMap();
        ASSERT_NE(map, nullptr);
        // The sample is at (30, 30), the centre of the knob, with four bytes to a pixel and blue
        // first.
        const unsigned char* pixel = map->buf() + map->row_bytes() * 30 + 4 * 30;
        ASSERT_NE(pixel, nullptr);
        EXPECT_NEAR(pixel[2], c.red, 2) << c.value << " enabled " << c.enabled;
        EXPECT_NEAR(pixel[0], c.blue, 2) << c.value << " enabled " << c.enabled;
    }
    // The strip serves all the cases, so the test keeps its own reference until the loop is done.
    strip->forget();
}
