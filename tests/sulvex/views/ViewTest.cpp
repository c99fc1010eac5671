/*
 * Pins down the behaviour of the base view: which points and rectangles it answers to, when it
 * becomes dirty, how wheel turns and attributes are handled, and what invalidation and copying do.
 * Views that need no parent stand alone on the stack. Where attachment matters, a recording frame
 * takes the view and lists the rectangles that reach it.
 */
#include "RecordingView.h"
#include "FrameFixture.h"

#include "sulvex/gui/toolkit/CBitmap.h"

#include <gtest/gtest.h>

#include <cstring>

using Tenro::CPoint;
using Tenro::CRect;
using Tenro::CView;
using views_test::RecordingView;

TEST(CViewTest, HitTestAndCheckUpdateIncludeEveryEdge)
{
    CView view(CRect(10, 20, 30, 40));
    struct Case { CPoint p; bool inside; };
    const Case cases[] = {
        {{10, 20}, true}, {{30, 40}, true}, {{30, 20}, true}, {{20, 30}, true},
        {{9.99, 30}, false}, {{30.01, 30}, false}, {{20, 19.99}, false}, {{20, 40.01}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y);
        EXPECT_EQ(view.hitTest(c.p), c.inside);
        // A rectangle without width or height puts the update test at the same single point as the
        // hit test, so both must treat the edges alike.
        EXPECT_EQ(view.checkUpdate(CRect(c.p.x, c.p.y, c.p.x, c.p.y)), c.inside);
    }
    // The rectangle's own test leaves out this corner, so hitTest() cannot simply be replaced by
    // pointInside().
    EXPECT_FALSE(view.getViewSize().pointInside(CPoint(30, 40)));
    // A rectangle that only touches the right edge still asks for an update.
    EXPECT_TRUE(view.checkUpdate(CRect(30, 0, 50, 20)));
}

TEST(CViewTest, VisibilityAndEnableMarkDirtyAndSizeKeepsMouseableArea)
{
    CView view(CRect(0, 0, 10, 10));
    // A new view is already visible, so this changes nothing and must not mark it dirty.
    view.setVisible(true);
    EXPECT_FALSE(view.isDirty());
    view.setEnabled(true);
    EXPECT_TRUE(view.isDirty());
    view.setDirty(false);
    view.setVisible(false);
    EXPECT_TRUE(view.isDirty());

    CRect bigger(0, 0, 50, 50);
    view.setDirty(false);
    view.setViewSize(bigger, false);
    EXPECT_FALSE(view.isDirty());
    // The area that takes the mouse does not follow the new size here, so the point (20, 20)
    // misses although it lies inside the 50 by 50 view.
    EXPECT_EQ(view.getMouseableArea(), CRect(0, 0, 10, 10));
    EXPECT_FALSE(view.hitTest(CPoint(20, 20)));
}

TEST(CViewTest, HorizontalWheelIsNegatedUnlessShiftIsHeld)
{
    struct Case { Tenro::CMouseWheelAxis axis; long buttons; float expected; };
    const Case cases[] = {
        {Tenro::kMouseWheelAxisX, 0, -2.0f},
        {Tenro::kMouseWheelAxisX, Tenro::kShift, 2.0f},
        {Tenro::kMouseWheelAxisY, 0, 2.0f},
        {Tenro::kMouseWheelAxisY, Tenro::kShift, 2.0f},
    };
    for (const Case& c : cases) {
        // A fresh view per row keeps a distance left by the row before from passing as this row's
        // result.
        RecordingView view(CRect(0, 0, 10, 10));
        const float distance = 2.0f;
        // The base name is needed because RecordingView's own onWheel hides this overload. The
        // base picks the sign and passes the distance on to the virtual version without an axis,
        // which stores it.
        EXPECT_TRUE(view.CView::onWheel(CPoint(1, 1), c.axis, distance, c.buttons));
        EXPECT_EQ(view.wheel, c.expected);
    }
}

TEST(CViewTest, AttributesGrowButNeverShrinkAndAreCopied)
{
    CView view(CRect(0, 0, 1, 1));
    const char first[] = "abcdefgh";
    EXPECT_TRUE(view.setAttribute(7, 8, first));
    // Writes over the first three bytes only: the block stays 8 long and reads "XYZdefgh".
    EXPECT_TRUE(view.setAttribute(7, 3, "XYZ"));
    char buffer[16] = {};
    long size = 0;
    ASSERT_TRUE(view.getAttribute(7, sizeof buffer, buffer, size));
    EXPECT_EQ(size, 8);
    EXPECT_EQ(std::memcmp(buffer, "XYZdefgh", 8), 0);

    // Longer than the block, so this time it grows from 8 to 12 bytes.
    EXPECT_TRUE(view.setAttribute(7, 12, "0123456789AB"));
    EXPECT_TRUE(view.setAttribute(9, 2, "hi"));
    CView copy(view);
    ASSERT_TRUE(copy.getAttribute(7, sizeof buffer, buffer, size));
    EXPECT_EQ(size, 12);
    EXPECT_EQ(std::memcmp(buffer, "0123456789AB", 12), 0);
    ASSERT_TRUE(copy.getAttribute(9, 2, buffer, size));
    EXPECT_EQ(std::memcmp(buffer, "hi", 2), 0);
    EXPECT_FALSE(copy.getAttribute(8, sizeof buffer, buffer, size));
    // A buffer smaller than the block gets only what fits.
    char small[4] = {'-', '-', '-', '-'};
    ASSERT_TRUE(view.getAttribute(7, 2, small, size));
    // Two bytes were allowed, so the last two keep their dashes.
    EXPECT_EQ(std::memcmp(small, "01--", 4), 0);
}

TEST(CViewTest, InvalidationNeedsAnAttachedVisibleView)
{
    views_test::RecordingFrame frame(CRect(0, 0, 100, 100));
    auto* view = new RecordingView(CRect(10, 10, 20, 20));
    view->invalidRect(CRect(0, 0, 5, 5)); // not attached
    EXPECT_TRUE(frame.invalidated.empty());

    ASSERT_TRUE(frame.addView(view));
    view->setVisible(false);
    view->invalidRect(CRect(0, 0, 5, 5));
    EXPECT_TRUE(frame.invalidated.empty());

    view->setVisible(true);
    view->setDirty(true);
    view->invalid();
    EXPECT_FALSE(view->isDirty());
    // A single entry also shows that adding the view, showing it again and marking it dirty sent
    // nothing by themselves; only invalid() did.
    ASSERT_EQ(frame.invalidated.size(), 1u);
    EXPECT_EQ(frame.invalidated[0], CRect(10, 10, 20, 20));
    EXPECT_EQ(view->getEditor(), static_cast<Tenro::VSTGUIEditorInterface*>(&frame.editor));
}

TEST(CViewTest, CopySharesTheBackgroundAndStartsDetached)
{
    views_test::RecordingFrame frame(CRect(0, 0, 100, 100));
    auto* bitmap = new Tenro::CBitmap();
    auto* view = new CView(CRect(1, 2, 3, 4));
    view->setBackground(bitmap);
    view->setTransparency(true);
    view->setWantsFocus(true);
    frame.addView(view);
    // One reference belongs to this test and one to the view.
    EXPECT_EQ(bitmap->getNbReference(), 2);
    {
        // The inner block ends the copy's life early, so the count can be seen going back to 2.
        CView copy(*view);
        EXPECT_EQ(bitmap->getNbReference(), 3);
        EXPECT_EQ(copy.getViewSize(), CRect(1, 2, 3, 4));
        EXPECT_TRUE(copy.getTransparency());
        EXPECT_TRUE(copy.wantsFocus());
        EXPECT_FALSE(copy.isAttached());
        EXPECT_EQ(copy.getFrame(), nullptr);
    }
    EXPECT_EQ(bitmap->getNbReference(), 2);
    frame.removeAll(true);
    EXPECT_EQ(bitmap->getNbReference(), 1);
    // Gives up the test's own reference, the last one.
    bitmap->forget();
}
