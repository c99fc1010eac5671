// The bound controls built from description records: action buttons and radio groups.
#include "FrameFixture.h"

#include "sulvex/framework/ParameterProperty.h"
#include "sulvex/framework/ParameterPropertySetup.h"
#include "sulvex/gui/toolkit/CBitmap.h"
#include "sulvex/gui/toolkit/Tenro_ActionButton.h"
#include "sulvex/gui/toolkit/Tenro_RadioGroup.h"
#include "sulvex/gui/toolkit/TenroFrameServices.h"

#include <gtest/gtest.h>

#include <cmath>

#include <vector>

using Arbel::ParameterProperty;
using Tenro::CPoint;
using Tenro::CRect;
using Tenro::Tenro_ActionButton;
using Tenro::Tenro_RadioGroup;
using Tenro::Tenro_RadioGroupControlInfo;

namespace {

// Button bits for the buttons argument of the mouse handlers; the releases in these tests pass 0,
// no button held.
constexpr long kLeft = 2;
constexpr long kRight = 8;

// The tag is what ties a property to the frame's edit list: a begun edit is recorded as the tag
// and an ended one as minus (1000 + tag), so tag 4 shows up as 4, -1004.
void setUp(ParameterProperty& p, float lo, float hi, float value, int tag)
{
    const Arbel::ParameterPropertySetup rec{"P", "P", "P", "", lo, hi, value, value, 1, 0.0f, 0, tag, 0};
    p.setup(&rec);
}

// Holds the creator's reference to a bitmap for one scope. Pass the inner pointer on, not the
// wrapper: a copied wrapper would call forget() on the same bitmap a second time.
struct OwnedBitmap
{
    OwnedBitmap(int w, int h) : bitmap(new Tenro::CBitmap()) { bitmap->setSize(w, h); }
    ~OwnedBitmap() { bitmap->forget(); }
    Tenro::CBitmap* bitmap;
};

// Builds the button through its description record: createObject() leaves the new view in
// createdView. The caller owns the result and either calls forget() on it or hands it to a frame.
// The view is 50 by 30, larger than the hit areas used here, so a point can lie in the view and
// still miss the button.
Tenro_ActionButton* makeButton(ParameterProperty* p, long mode, Tenro::CBitmap* bitmap = nullptr,
                               long imageHeight = 0)
{
    Tenro_ActionButton::CInfo info;
    info.size = CRect(10, 10, 60, 40);
    info.attachedProperty = p;
    info.mode = mode;
    info.bitmap = bitmap;
    info.imageHeight = imageHeight;
    info.createObject();
    return static_cast<Tenro_ActionButton*>(info.createdView);
}

} // namespace

// The hit area starts at the view's top left corner and takes the bitmap's width; its height is
// half the bitmap's unless the record gives one. For 20 by 31 the height is 31 / 2 = 15, so the
// bottom is 10 + 15 = 25.
TEST(ActionButtonTest, RecordBuildsTheButtonAndItsHitArea)
{
    struct Case { int bitmapW, bitmapH; long imageHeight; CRect expected; };
    const Case cases[] = {
        {0, 0, 0, CRect(10, 10, 22, 22)},     // no bitmap: 12 by 12
        {20, 31, 0, CRect(10, 10, 30, 25)},   // half the height, truncated
        {20, 40, 7, CRect(10, 10, 30, 17)},   // the record's image height wins
    };
    for (const Case& c : cases) {
        // The case without a bitmap still creates one here, so its size is raised to 1 by 1;
        // makeButton then gets nullptr and the placeholder is not used.
        OwnedBitmap bitmap(c.bitmapW > 0 ? c.bitmapW : 1, c.bitmapH > 0 ? c.bitmapH : 1);
        Tenro_ActionButton* button = makeButton(nullptr, 1, c.bitmapW > 0 ? bitmap.bitmap : nullptr, c.imageHeight);
        EXPECT_EQ(button->getButtonRect(), c.expected) << c.bitmapH;
        EXPECT_TRUE(button->isTypeOf("Tenro_ActionButton"));
        EXPECT_TRUE(button->isTypeOf("CControl"));
        EXPECT_TRUE(button->isTypeOf("CView"));
        EXPECT_FALSE(button->isTypeOf("CKnob"));
        EXPECT_STREQ(button->getClassName(), "Tenro_ActionButton");
        button->forget();
    }
}

// Each case starts from a new property at 0 and plays its steps in order on one button, so a
// toggle's later steps depend on the earlier ones. With no bitmap the hit area is 10 to 22 both
// ways: (15, 15) hits it, while (40, 35) lies in the view but outside the button.
TEST(ActionButtonTest, PressesWriteTheProperty)
{
    struct Step { bool down; CPoint where; long buttons; float expected; };
    struct Case { const char* name; long mode; std::vector<Step> steps; };
    const CPoint inside(15, 15), outside(40, 35);
    const Case cases[] = {
        {"momentary: 1 on press, 0 on release anywhere", 0,
         {{true, inside, kLeft, 1}, {false, outside, 0, 0}}},
        {"toggle flips on each press inside", 1,
         {{true, inside, kLeft, 1}, {false, inside, 0, 1}, {true, inside, kLeft, 0}, {false, inside, 0, 0}}},
        {"toggle ignores a press outside the button", 1, {{true, outside, kLeft, 0}, {false, outside, 0, 0}}},
        {"the right button does not press", 1, {{true, inside, kRight, 0}}},
        {"an unknown mode leaves pressed", 5, {{true, inside, kLeft, 0}, {false, inside, 0, 0}}},
    };
    for (const Case& c : cases) {
        ParameterProperty p;
        setUp(p, 0, 1, 0, 3);
        Tenro_ActionButton* button = makeButton(&p, c.mode);
        // The step is copied because the cases are const and the handlers take the point by
        // non-const reference.
        for (Step s : c.steps) {
            const long result = s.down ? button->onMouseDown(s.where, s.buttons) : button->onMouseUp(s.where, s.buttons);
            // The result is 1 even for ignored presses, so only the property's value tells whether
            // a press counted.
            EXPECT_EQ(result, 1) << c.name;
            EXPECT_EQ(p.getValue(), s.expected) << c.name;
        }
        button->forget();
    }
}

TEST(ActionButtonTest, PressedFollowsThePropertyAndEditsReachTheFrame)
{
    ParameterProperty p;
    setUp(p, 0, 1, 0.5f, 4);
    views_test::RecordingFrame frame(CRect(0, 0, 100, 100));
    Tenro_ActionButton* button = makeButton(&p, 0);
    frame.addView(button);
    EXPECT_TRUE(button->isPressed()); // registered with immediate notification
    // The pressed state flips at 0.5 and that value itself counts as pressed: 0.49 releases, 0.5
    // presses again.
    p.setValue(0.49f);
    EXPECT_FALSE(button->isPressed());
    p.setValue(0.5f);
    EXPECT_TRUE(button->isPressed());

    CPoint inside(12, 12), far(90, 90);
    button->onMouseDown(inside, kLeft);
    button->onMouseUp(far, 0);
    EXPECT_EQ(p.getValue(), 0.0f);
    EXPECT_EQ(frame.editor.edits, (std::vector<long>{4, -1004}));
    // Cleared so that the next check sees only what the press outside adds.
    frame.editor.edits.clear();
    button->onMouseDown(far, kLeft); // outside: no begin; the release still ends an edit
    EXPECT_TRUE(frame.editor.edits.empty());
}

// The level moves by 2 units per millisecond and stays within 0 and 255. Pressed, 50 ms give 100
// and the next 150 ms would give 400, cut to 255. Released, 50 ms take it to 155 and the next 350
// ms would take it far below zero, cut to 0.
TEST(ActionButtonTest, FadeClimbsWithTimeAndNeverFallsBelowZero)
{
    // The clock is pinned before the frame and the button exist, so no start time can come from
    // the real clock.
    views_test::RecordingFrame::setTicks(1000);
    // Twice as tall as the hit area: half of 24 is 12, which keeps (12, 12) inside the button.
    OwnedBitmap bitmap(12, 24);
    ParameterProperty p;
    setUp(p, 0, 1, 0, 0);
    views_test::RecordingFrame frame(CRect(0, 0, 100, 100));
    Tenro_ActionButton* button = makeButton(&p, 0, bitmap.bitmap);
    frame.addView(button);
    Tenro::CDrawContext* context = Tenro::frameCreateDrawContext(&frame);
    CPoint inside(12, 12);
    button->onMouseDown(inside, kLeft);
    // The clock moves in 60 Hz ticks: steps of 50 ms are exact (50 ms gives 100 level units).
    views_test::RecordingFrame::setTicks(1050);
    button->draw(context);
    EXPECT_FLOAT_EQ(button->getFadeLevel(), 100.0f);
    views_test::RecordingFrame::setTicks(1200);
    button->draw(context);
    EXPECT_FLOAT_EQ(button->getFadeLevel(), 255.0f);
    button->onMouseUp(inside, 0);
    views_test::RecordingFrame::setTicks(1250);
    button->draw(context);
    EXPECT_FLOAT_EQ(button->getFadeLevel(), 155.0f);
    views_test::RecordingFrame::setTicks(1600);
    button->draw(context);
    EXPECT_FLOAT_EQ(button->getFadeLevel(), 0.0f);
    context->forget();
    // Later tests in the same process must not inherit the pinned clock. Only EXPECT checks come
    // before this line, so a failed check does not skip it.
    platform::useRealClock();
}

namespace {

// Orientation 1 stacks the cells in a column and 0 sets them in a row. As with makeButton, the
// caller owns the returned group.
Tenro_RadioGroup* makeGroup(ParameterProperty* p, long count, Tenro::CBitmap* on, long orientation = 1)
{
    Tenro_RadioGroupControlInfo info;
    info.size = CRect(10, 20, 60, 100);
    info.attachedProperty = p;
    info.onImage = on;
    info.itemCount = count;
    info.orientation = orientation;
    info.cellWidth = 30;
    info.cellHeight = 15;
    info.createObject();
    return static_cast<Tenro_RadioGroup*>(info.createdView);
}

} // namespace

// With four items, item i stands for i / 3, but the switch comes slightly below that: 0.33 already
// selects item 1 and 0.66 item 2, while 0.32 and 0.65 do not. A position rounded down a little
// therefore still finds its own item.
TEST(RadioGroupTest, ValueSelectsTheNearestItemBelow)
{
    struct Case { float value; int selected; };
    const Case cases[] = {{0.0f, 0}, {0.32f, 0}, {0.33f, 1}, {0.65f, 1}, {0.66f, 2}, {1.0f, 3}};
    OwnedBitmap on(10, 10);
    for (const Case& c : cases) {
        ParameterProperty p;
        setUp(p, 0, 1, c.value, 0);
        Tenro_RadioGroup* group = makeGroup(&p, 4, on.bitmap);
        EXPECT_EQ(group->getSelected(), c.selected) << c.value;
        group->forget();
    }
    // Values beyond the items or not numbers at all select the nearest end.
    ParameterProperty p;
    setUp(p, 0, 1, 0.5f, 0);
    Tenro_RadioGroup* group = makeGroup(&p, 4, on.bitmap);
    // These go straight to the control, not through the property with its range of 0 to 1.
    // Converting NaN, an infinity or 1e30 to an integer is undefined in C++, so the selection has
    // to be bounded before any such conversion.
    const Case outside[] = {{NAN, 0}, {-1e30f, 0}, {1e30f, 3}, {INFINITY, 3}, {-INFINITY, 0}};
    for (const Case& c : outside) {
        group->setValue(c.value);
        EXPECT_EQ(group->getSelected(), c.selected) << c.value;
    }
    group->forget();
}

// A click on item i writes i / (count - 1), so item 2 of 4 writes 2 / 3. Hit rectangles include
// their left and top edges but not the right and bottom ones, which is why adjoining items never
// both claim a point.
TEST(RadioGroupTest, ClicksWriteThePositionAndRoundTrip)
{
    OwnedBitmap on(10, 10);
    struct Case { CPoint where; int selected; float value; };
    // Items in a column: hit rectangles (10, 20 + 15 i, 40, 35 + 15 i).
    const Case cases[] = {
        {CPoint(12, 22), 0, 0.0f},          {CPoint(39, 50), 2, 2.0f / 3.0f},
        {CPoint(20, 79), 3, 1.0f},          {CPoint(40, 22), -1, 0.0f}, // right edge: nothing
        {CPoint(12, 80), -1, 0.0f},         // below the last item
        {CPoint(12, 35), 1, 1.0f / 3.0f},   // the bottom edge of item 0 is item 1's top
    };
    for (const Case& c : cases) {
        ParameterProperty p;
        setUp(p, 0, 1, 0, 6);
        views_test::RecordingFrame frame(CRect(0, 0, 100, 120));
        Tenro_RadioGroup* group = makeGroup(&p, 4, on.bitmap);
        frame.addView(group);
        CPoint where = c.where;
        EXPECT_EQ(group->onMouseDown(where, kLeft), 1);
        EXPECT_EQ(group->onMouseUp(where, 0), 1);
        EXPECT_FLOAT_EQ(p.getValue(), c.value) << c.where.x << "," << c.where.y;
        if (c.selected >= 0) {
            EXPECT_EQ(group->getSelected(), c.selected);
            EXPECT_EQ(frame.editor.edits, (std::vector<long>{6, -1006}));
            // The written value selects the same item when it comes back from the property.
            p.setValue(p.getValue());
            EXPECT_EQ(group->getSelected(), c.selected);
        } else {
            // A miss also returns 1 from both handlers, but it begins no edit; only the release
            // leaves its end mark.
            EXPECT_EQ(frame.editor.edits, (std::vector<long>{-1006}));
        }
    }
}

TEST(RadioGroupTest, OneItemWritesZeroAndItemsAreBounded)
{
    OwnedBitmap on(10, 10);
    ParameterProperty p;
    // The property starts at 1 so that the written 0 is visible. With one item, i / (count - 1)
    // would divide by zero, so this count needs its own answer.
    setUp(p, 0, 1, 1, 0);
    Tenro_RadioGroup* group = makeGroup(&p, 1, on.bitmap);
    CPoint where(12, 22);
    group->onMouseDown(where, kLeft);
    EXPECT_EQ(p.getValue(), 0.0f);

    Tenro_RadioGroup::Item item;
    // A marker that shows a failed getItem leaves the caller's item untouched.
    item.id = 77;
    EXPECT_FALSE(group->getItem(1, item));
    EXPECT_FALSE(group->getItem(-1, item));
    EXPECT_EQ(item.id, 77);
    group->addItem(9, "a text much longer than twenty-seven characters");
    ASSERT_TRUE(group->getItem(1, item));
    EXPECT_EQ(item.id, 9);
    // The text is cut to its first 27 characters.
    EXPECT_STREQ(item.text, "a text much longer than twe");
    group->deleteItem(0);
    // The first item and the added one are both still there after deleteItem(0).
    EXPECT_EQ(group->getItemCount(), 2);

    // The copy has its own item list: clearing the source leaves the copy's two items in place.
    // The emptied group still answers a press with 1.
    Tenro_RadioGroup* copy = static_cast<Tenro_RadioGroup*>(group->newCopy());
    group->clear();
    EXPECT_EQ(group->getItemCount(), 0);
    EXPECT_EQ(group->onMouseDown(where, kLeft), 1);
    EXPECT_EQ(copy->getItemCount(), 2);
    EXPECT_TRUE(copy->getItem(1, item));
    copy->forget();
    group->forget();
}

// In a row, item i starts at 10 + 30 i, so item 2 spans 70 to 100 even though the view ends at 60.
// The image keeps its own 10 by 8 size at the cell's top left, and the text takes the remaining
// width over the full cell height.
TEST(RadioGroupTest, RowLayoutAndBoxWithoutImage)
{
    OwnedBitmap on(10, 8);
    Tenro_RadioGroup* row = makeGroup(nullptr, 3, on.bitmap, 0);
    Tenro_RadioGroup::Item item;
    ASSERT_TRUE(row->getItem(2, item));
    EXPECT_EQ(item.imageRect, CRect(70, 20, 80, 28));
    EXPECT_EQ(item.textRect, CRect(80, 20, 100, 35));
    EXPECT_EQ(item.hitRect, CRect(70, 20, 100, 35));
    EXPECT_EQ(row->getBox(), CRect(10, 20, 20, 28));
    row->forget();
    Tenro_RadioGroup* bare = makeGroup(nullptr, 2, nullptr);
    // With no image the box falls back to 12 by 12 at the view's corner.
    EXPECT_EQ(bare->getBox(), CRect(10, 20, 22, 32));
    bare->forget();
}
