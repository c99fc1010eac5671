/*
 * Exercises view containers and the frame above them: ownership by reference count, child order,
 * look-up by position, mouse routing, invalidation and drawing. A test builds a small tree, drives
 * it and reads back what arrived: entries the children wrote to the shared gLog, rectangles the
 * frame collected in invalidated, or pixels of a Surface. The log and the destroyed() counter
 * outlive a single test, so a test resets them before the step it measures. Children are placed in
 * their container's coordinates, so expected frame positions come from adding the container's
 * origin.
 */
#include "RecordingView.h"
#include "FrameFixture.h"

#include "sulvex/gui/draw/QuarnAGG.h"
#include "sulvex/gui/toolkit/CControl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using CFrame = views_test::RecordingFrame;
using Tenro::CPoint;
using Tenro::CRect;
using Tenro::CView;
using Tenro::CViewContainer;
using views_test::RecordingView;

namespace {

// Shared by the views that make() creates; the order of its entries is the order of the calls
// across views.
std::vector<std::string> gLog;

// The new view carries one reference, the creator's. Adding it to a container takes a second one,
// and the flag given to removeView or removeAll decides whether the creator's goes too.
RecordingView* make(const CRect& r, const char* name, Tenro::CColor c = {255, 0, 0, 255})
{
    return new RecordingView(r, c, &gLog, name);
}

} // namespace

TEST(CViewContainerTest, ReferencesFollowAddAndRemove)
{
    CFrame frame(CRect(0, 0, 100, 100));
    // destroyed() returns a reference to a shared counter, reset here so that the checks below
    // count this test's views only.
    RecordingView::destroyed() = 0;
    auto* kept = make(CRect(0, 0, 10, 10), "kept");
    auto* dropped = make(CRect(0, 0, 10, 10), "dropped");
    ASSERT_TRUE(frame.addView(kept));
    ASSERT_TRUE(frame.addView(dropped));
    EXPECT_EQ(kept->getNbReference(), 2);
    EXPECT_TRUE(kept->isAttached());
    EXPECT_EQ(kept->getFrame(), &frame);
    EXPECT_EQ(frame.getNbViews(), 2);

    EXPECT_FALSE(frame.addView(kept)); // already attached
    EXPECT_FALSE(frame.addView(nullptr));

    // With false only the container's reference goes: the count falls from 2 to 1 and the test
    // must call forget() itself at the end.
    EXPECT_TRUE(frame.removeView(kept, false));
    EXPECT_EQ(kept->getNbReference(), 1);
    EXPECT_FALSE(kept->isAttached());
    EXPECT_EQ(frame.removedViews, std::vector<CView*>{kept});

    // With true the creator's reference goes as well, so both are released and the view is
    // destroyed at once.
    EXPECT_TRUE(frame.removeView(dropped, true));
    EXPECT_EQ(RecordingView::destroyed(), 1);
    // The view no longer exists here, so a look-up may compare this pointer with the children but
    // must not follow it.
    EXPECT_FALSE(frame.removeView(dropped, true));
    EXPECT_EQ(frame.getNbViews(), 0);
    EXPECT_EQ(frame.getView(0), nullptr);
    kept->forget();
    EXPECT_EQ(RecordingView::destroyed(), 2);
}

// A view has one parent at a time. The refused call must leave no trace: b stays empty, the parent
// is still a, and the count stays at 2, the creator's and a's.
TEST(CViewContainerTest, AViewInAnotherAttachedContainerIsRefused)
{
    CFrame frame(CRect(0, 0, 100, 100));
    auto* a = new CViewContainer(CRect(0, 0, 50, 50), &frame);
    auto* b = new CViewContainer(CRect(50, 0, 100, 50), &frame);
    frame.addView(a);
    frame.addView(b);
    auto* v = make(CRect(0, 0, 5, 5), "v");
    ASSERT_TRUE(a->addView(v));
    EXPECT_FALSE(b->addView(v));
    EXPECT_EQ(b->getNbViews(), 0);
    EXPECT_EQ(v->getParentView(), a);
    EXPECT_EQ(v->getNbReference(), 2);
}

// The rectangles are empty because only the order matters. The list grows to a, b, then c, a, b,
// then c, a, b, d, and e goes in just before d, giving c, a, b, e, d.
TEST(CViewContainerTest, InsertBeforeAndOrder)
{
    CFrame frame(CRect(0, 0, 100, 100));
    auto* a = make(CRect(), "a");
    auto* b = make(CRect(), "b");
    auto* c = make(CRect(), "c");
    auto* d = make(CRect(), "d");
    auto* e = make(CRect(), "e");
    frame.addView(a);
    frame.addView(b);
    frame.addView(c, a);       // first
    frame.addView(d, nullptr); // last
    frame.addView(e, &frame);  // not a child: just before the last
    const CView* expected[] = {c, a, b, e, d};
    ASSERT_EQ(frame.getNbViews(), 5);
    for (long i = 0; i < 5; ++i)
        EXPECT_EQ(frame.getView(i), expected[i]) << i;
    // An index past either end gives nullptr, so callers can walk the list until they get it.
    EXPECT_EQ(frame.getView(5), nullptr);
    EXPECT_EQ(frame.getView(-1), nullptr);
    frame.removeView(b, false); // unlink in the middle
    EXPECT_EQ(frame.getView(2), e);
    b->forget();
}

// The child added last lies on top. At (30, 30) both under and over match and over wins. At (50,
// 50) all three match and inner wins; the point is (10, 10) inside it, where deep spans 5 to 15.
TEST(CViewContainerTest, PositionLookUpTakesTheTopmostVisibleChild)
{
    CFrame frame(CRect(0, 0, 100, 100));
    auto* inner = new CViewContainer(CRect(40, 40, 90, 90), &frame);
    auto* under = make(CRect(0, 0, 60, 60), "under");
    auto* over = make(CRect(20, 20, 60, 60), "over");
    auto* deep = make(CRect(5, 5, 15, 15), "deep");
    frame.addView(under);
    frame.addView(over);
    frame.addView(inner);
    inner->addView(deep);

    EXPECT_EQ(frame.getViewAt(CPoint(30, 30)), over);
    EXPECT_EQ(frame.getViewAt(CPoint(10, 10)), under);
    EXPECT_EQ(frame.getViewAt(CPoint(50, 50)), inner);
    // The second argument makes the search go down into nested containers; without it the search
    // stops at the direct child.
    EXPECT_EQ(frame.getViewAt(CPoint(50, 50), true), deep);
    EXPECT_EQ(frame.getContainerAt(CPoint(50, 50), true), inner);
    EXPECT_EQ(frame.getContainerAt(CPoint(10, 10), true), &frame);
    EXPECT_EQ(frame.getViewAt(CPoint(99, 10)), nullptr);

    over->setVisible(false);
    EXPECT_EQ(frame.getViewAt(CPoint(30, 30)), under);
    frame.setMouse(CPoint(30, 30));
    EXPECT_EQ(frame.getCurrentView(), over); // the current view ignores visibility
    // Setting the mouse on the frame is enough for the nested container: (47, 47) less its origin
    // (40, 40) is (7, 7), which is in deep.
    frame.setMouse(CPoint(47, 47));
    EXPECT_EQ(inner->getCurrentView(), deep);

    CPoint p(7, 8);
    // A view's local point is in its parent's coordinates, so only inner's origin is added: (7, 8)
    // becomes (47, 48). The position of deep itself at (5, 5) plays no part.
    deep->localToFrame(p);
    EXPECT_EQ(p, CPoint(47, 48));
    inner->frameToLocal(p);
    EXPECT_EQ(p, CPoint(7, 8));
}

// Only a result of 1 stops the search. After 0 the top child also gets a second call, logged as
// "top:mouse", before the view below is tried; after 2 or 3 the search goes straight on. The point
// (40, 40) is (30, 30) inside the container, where both children overlap.
TEST(CViewContainerTest, MouseDownGoesFromTopToBottomByResult)
{
    struct Case { const char* name; long topResult; std::vector<std::string> log; long result; bool topRemembered; };
    const Case cases[] = {
        {"handled", 1, {"top:down"}, 1, true},
        {"not implemented", 0, {"top:down", "top:mouse", "bottom:down"}, 1, false},
        {"not handled", 2, {"top:down", "bottom:down"}, 1, false},
        {"no further events", 3, {"top:down", "bottom:down"}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFrame frame(CRect(0, 0, 100, 100));
        auto* container = new CViewContainer(CRect(10, 10, 90, 90), &frame);
        frame.addView(container);
        auto* bottom = make(CRect(0, 0, 50, 50), "bottom");
        auto* top = make(CRect(20, 20, 60, 60), "top");
        container->addView(bottom);
        container->addView(top);
        top->downResult = c.topResult;
        gLog.clear();
        CPoint where(40, 40);
        EXPECT_EQ(frame.onMouseDown(where, Tenro::kLButton), c.result);
        EXPECT_EQ(gLog, c.log);
        // The container remembers the child that handled the press, not the first one it asked,
        // because the release has to go to that child.
        EXPECT_EQ(container->getMouseDownView(), c.topRemembered ? top : bottom);
        EXPECT_EQ(top->lastPoint, CPoint(30, 30)); // local coordinates
        gLog.clear();
        EXPECT_EQ(frame.onMouseUp(where, Tenro::kLButton), 1);
        EXPECT_EQ(gLog, std::vector<std::string>{c.topRemembered ? "top:up" : "bottom:up"});
        // The first release also clears the remembered child, so a second one finds no target and
        // returns 2.
        EXPECT_EQ(frame.onMouseUp(where, Tenro::kLButton), 2);
    }
}

namespace {
// Stands in for a listener that may claim clicks made with a modifier key: answer 1 takes the
// click, 0 passes it on to the control.
struct ModifierListener : Tenro::CControlListener
{
    void valueChanged(Tenro::CControl*) override {}
    long controlModifierClicked(Tenro::CControl*, long b) override
    {
        buttons = b;
        return answer;
    }
    long answer = 1;
    long buttons = 0;
};

// Counts the presses that reach the control, which shows whether the listener stopped one on its
// way.
struct ClickControl : Tenro::CControl
{
    using CControl::CControl;
    void draw(Tenro::CDrawContext*) override {}
    CView* newCopy() const override { return nullptr; }
    long onMouseDown(CPoint&, const long&) override
    {
        ++downs;
        return 1;
    }
    void parameterChanged(Arbel::ParameterProperty* p) override { CControl::parameterChanged(p); }
    int downs = 0;
};
} // namespace

TEST(CViewContainerTest, ModifierClickGoesToTheControlListenerFirst)
{
    struct Case { long buttons; long answer; int downs; };
    const Case cases[] = {
        {Tenro::kLButton | Tenro::kApple, 1, 0},
        {Tenro::kLButton | Tenro::kShift, 1, 0},
        {Tenro::kLButton | Tenro::kAlt, 0, 1}, // the listener declines
        {Tenro::kLButton, 1, 1},               // no modifier: the listener is not asked
    };
    for (const Case& c : cases) {
        CFrame frame(CRect(0, 0, 100, 100));
        ModifierListener listener;
        listener.answer = c.answer;
        auto* control = new ClickControl(CRect(0, 0, 50, 50), &listener, 3);
        frame.addView(control);
        CPoint where(10, 10);
        // The result is 1 whether the listener or the control took the click, so downs is what
        // tells the two apart.
        EXPECT_EQ(frame.onMouseDown(where, c.buttons), 1);
        EXPECT_EQ(control->downs, c.downs) << c.buttons;
    }
}

// The child spans 90 to 120 in a container 100 wide. Its area is first cut to 90 to 100 and then
// moved by the container's origin of 50, giving 140 to 150 in the frame.
TEST(CViewContainerTest, InvalidationIsClippedAndOffsetUpTheChain)
{
    CFrame frame(CRect(0, 0, 200, 200));
    auto* container = new CViewContainer(CRect(50, 50, 150, 150), &frame);
    frame.addView(container);
    auto* child = make(CRect(90, 90, 120, 120), "child");
    container->addView(child);

    child->invalid();
    ASSERT_EQ(frame.invalidated.size(), 1u);
    EXPECT_EQ(frame.invalidated[0], CRect(140, 140, 150, 150));

    frame.invalidated.clear();
    container->invalidRect(CRect(200, 200, 300, 300)); // wholly outside
    EXPECT_TRUE(frame.invalidated.empty());

    // A dirty container invalidates its whole area once, without asking its children.
    child->setDirty(true);
    container->setDirty(true);
    gLog.clear();
    frame.invalidateDirtyViews();
    ASSERT_EQ(frame.invalidated.size(), 1u);
    EXPECT_EQ(frame.invalidated[0], CRect(50, 50, 150, 150));
    EXPECT_TRUE(gLog.empty());

    // A clean container invalidates its dirty children.
    frame.invalidated.clear();
    // The child is still dirty at this point, because the pass above stopped at the container.
    // This time the pass reaches the child and clears its flag.
    container->setDirty(false);
    frame.invalidateDirtyViews();
    ASSERT_EQ(frame.invalidated.size(), 1u);
    EXPECT_EQ(frame.invalidated[0], CRect(140, 140, 150, 150));
    EXPECT_FALSE(child->isDirty());

    // A dirty child outside the container's area does not make it dirty.
    CRect outside(120, 0, 130, 10);
    // The container's own area is 0 to 100, so a child moved to x = 120 has nothing to show there.
    child->setViewSize(outside, true);
    EXPECT_TRUE(child->isDirty());
    EXPECT_FALSE(container->isDirty());

    // Hiding keeps the children's own flags.
    auto* hidden = make(CRect(0, 0, 5, 5), "hidden");
    container->addView(hidden);
    // Hidden on its own account before the container is, so that showing the container again can
    // be seen not to reveal it.
    hidden->setVisible(false);
    container->setVisible(false);
    EXPECT_TRUE(child->isVisible());
    EXPECT_FALSE(hidden->isVisible());
    container->setVisible(true);
    EXPECT_TRUE(child->isVisible());
    EXPECT_FALSE(hidden->isVisible());
    // The result is in the container's own coordinates: its 100 by 100 area starts at zero, not at
    // its place in the frame.
    EXPECT_EQ(container->getVisibleSize(CRect(0, 0, 1000, 1000)), CRect(0, 0, 100, 100));

}

namespace {

// A drawing target in plain memory, four bytes per pixel with rows of width * 4 bytes, whose
// pixels a test can read back. The member order matters: ctx is declared last and so is destroyed
// first, before the canvas and the pixels it draws into.
struct Surface
{
    Surface(unsigned w, unsigned h) : width(w), height(h), pixels(size_t(w) * h * 4, 0)
    {
        canvas.attach(pixels.data(), w, h, int(w * 4));
        ctx.setAGGRenderer(&canvas);
        ctx.setDrawMode(Tenro::kCopyMode);
        ctx.setClipRect(CRect(0, 0, w, h));
    }
    // The context was given the address of a member, so it is detached before the members are
    // destroyed.
    ~Surface() { ctx.setAGGRenderer(nullptr); }
    // Share of the pixels in r (left, top inclusive) whose red, green, blue match c within 8.
    double share(const CRect& r, Tenro::CColor c) const
    {
        int hits = 0, total = 0;
        for (int y = int(r.top); y < int(r.bottom); ++y)
            for (int x = int(r.left); x < int(r.right); ++x) {
                const unsigned char* p = &pixels[(size_t(y) * width + x) * 4];
                ++total;
                hits += std::abs(p[2] - c.red) <= 8 && std::abs(p[1] - c.green) <= 8 &&
                        std::abs(p[0] - c.blue) <= 8;
            }
        return total ? double(hits) / total : 0.0;
    }
    unsigned width, height;
    std::vector<unsigned char> pixels;
    QuarnAGG canvas;
    Tenro::CDrawContext ctx{nullptr, nullptr, nullptr};
};

// Any two of these colours, and the zeroed buffer, differ by at least 90 in some channel, so the
// tolerance of 8 cannot mix them up.
const Tenro::CColor kRed{255, 0, 0, 255};
const Tenro::CColor kGreen{0, 255, 0, 255};
const Tenro::CColor kBlue{0, 0, 255, 255};
const Tenro::CColor kGrey{90, 90, 90, 255};

} // namespace

// With the container at (8, 8), under covers 12 to 36 and over 24 to 48 in the frame, so the
// sample at 14 to 22 sees under alone and the one at 26 to 46 sees over. The wide child would run
// from 48 to 208 but is cut at the container's right edge, 56.
TEST(CViewContainerTest, DrawsBackgroundThenChildrenInOrderInsideTheirClip)
{
    Surface s(64, 64);
    CFrame frame(CRect(0, 0, 64, 64));
    frame.setBackgroundColor(kGrey);
    auto* container = new CViewContainer(CRect(8, 8, 56, 56), &frame);
    container->setBackgroundColor(kBlue);
    frame.addView(container);
    auto* under = make(CRect(4, 4, 28, 28), "under", kRed);
    auto* over = make(CRect(16, 16, 40, 40), "over", kGreen);
    // Wider than the container: clipped at its right edge.
    auto* wide = make(CRect(40, 0, 200, 8), "wide", kRed);
    container->addView(under);
    container->addView(over);
    container->addView(wide);
    auto* hidden = make(CRect(0, 0, 48, 48), "hidden", kRed);
    hidden->setVisible(false);
    container->addView(hidden);

    gLog.clear();
    frame.drawRect(&s.ctx, CRect(0, 0, 64, 64));
    EXPECT_EQ(gLog, (std::vector<std::string>{"under:draw", "over:draw", "wide:draw"}));
    EXPECT_GT(s.share(CRect(1, 1, 7, 7), kGrey), 0.95);       // frame background
    EXPECT_GT(s.share(CRect(50, 40, 55, 55), kBlue), 0.95);   // container background
    EXPECT_GT(s.share(CRect(14, 14, 22, 22), kRed), 0.95);    // under, alone
    EXPECT_GT(s.share(CRect(26, 26, 46, 46), kGreen), 0.95);  // over covers under
    EXPECT_GT(s.share(CRect(49, 8, 56, 15), kRed), 0.95);     // wide, inside
    EXPECT_GT(s.share(CRect(57, 8, 64, 15), kGrey), 0.95);    // wide, clipped away
    EXPECT_FALSE(under->isDirty());
    EXPECT_FALSE(wide->isDirty());
    // Drawing shifts the offset and narrows the clip for each level and must put both back, or
    // whatever is drawn next with this context would be misplaced.
    EXPECT_EQ(s.ctx.getOffset(), CPoint(0, 0));
    EXPECT_EQ(s.ctx.getClipRect(), CRect(0, 0, 64, 64));

    // Redrawing only a part repaints only the children it touches.
    gLog.clear();
    // In the container this area starts at (42, 42). The view under ends at 28, over at 40, and
    // wide reaches only 8 down; the hidden child does cover it but is not drawn.
    frame.drawRect(&s.ctx, CRect(50, 50, 60, 60));
    EXPECT_EQ(gLog, std::vector<std::string>{});
}

TEST(CViewContainerTest, CopyDuplicatesChildrenAndDestructionReleasesThem)
{
    CFrame frame(CRect(0, 0, 100, 100));
    RecordingView::destroyed() = 0;
    {
        // This container lives on the stack, so its destructor runs at the closing brace and must
        // not be triggered through forget().
        CViewContainer source(CRect(0, 0, 50, 50), &frame);
        source.setBackgroundColor(kRed);
        source.setBackgroundOffset(CPoint(3, 4));
        auto* a = make(CRect(0, 0, 5, 5), "a");
        source.addView(a);
        CViewContainer* copy = static_cast<CViewContainer*>(source.newCopy());
        ASSERT_EQ(copy->getNbViews(), 1);
        EXPECT_NE(copy->getView(0), a);
        // The copied child ends up with the same two references as one that was made and added by
        // hand, so destroying the copy has to release both.
        EXPECT_EQ(copy->getView(0)->getNbReference(), 2);
        EXPECT_EQ(copy->getBackgroundColor(), kRed);
        EXPECT_EQ(copy->getBackgroundOffset(), CPoint(3, 4));
        EXPECT_TRUE(copy->isTypeOf("CViewContainer"));
        EXPECT_TRUE(copy->isTypeOf("CView"));
        EXPECT_EQ(copy->notify(nullptr, Tenro::kMsgCheckIfViewContainer), 1);
        copy->forget();
        EXPECT_EQ(RecordingView::destroyed(), 1);
    }
    // Destroying the source releases its child as removeView with true does: both references go,
    // although the test never calls forget() on a.
    EXPECT_EQ(RecordingView::destroyed(), 2);
}

// One child has only the container's reference left and the other has two. removeAll(true) must
// check the count before giving up the creator's reference, or it would release the first child
// twice.
TEST(CViewContainerTest, AViewWhoseCreatorLetGoIsReleasedExactlyOnce)
{
    CFrame frame(CRect(0, 0, 100, 100));
    RecordingView::destroyed() = 0;
    auto* orphan = make(CRect(0, 0, 5, 5), "orphan");
    auto* owned = make(CRect(0, 0, 5, 5), "owned");
    frame.addView(orphan);
    frame.addView(owned);
    orphan->forget(); // only the container holds it now
    EXPECT_EQ(orphan->getNbReference(), 1);
    frame.removeAll(true);
    EXPECT_EQ(RecordingView::destroyed(), 2);
    EXPECT_EQ(frame.getNbViews(), 0);
}
