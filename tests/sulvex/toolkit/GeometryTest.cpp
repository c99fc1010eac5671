/*
 * Rectangles are checked with small numbers at their edges and in degenerate shapes, and the base
 * object by counting references until it is deleted. The geometry calls that combine or move
 * rectangles change the object in place, so the tests work on copies or carry one result into the
 * next step.
 */
#include "sulvex/gui/toolkit/CBaseObject.h"
#include "sulvex/gui/toolkit/CRect.h"

#include <gtest/gtest.h>

#include <cstring>

using Tenro::CPoint;
using Tenro::CRect;

// Left and top belong to the rectangle, right and bottom do not, so two rectangles that share an
// edge never both contain a point on it.
TEST(CRectTest, PointInsideExcludesRightAndBottomEdges)
{
    const CRect r(10, 20, 30, 40);
    struct Case { double x, y; bool inside; };
    const Case cases[] = {
        {10, 20, true},  {29.999, 39.999, true}, {20, 30, true},
        {30, 30, false}, {20, 40, false},        {30, 40, false},
        {9.999, 30, false}, {20, 19.999, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(r.pointInside(CPoint(c.x, c.y)), c.inside) << c.x << "," << c.y;
}

TEST(CRectTest, IsEmptyUnlessPositiveWidthAndHeight)
{
    EXPECT_FALSE(CRect(0, 0, 1, 1).isEmpty());
    EXPECT_TRUE(CRect(0, 0, 0, 1).isEmpty());
    EXPECT_TRUE(CRect(0, 0, 1, 0).isEmpty());
    // Right lies left of left here, a width of -4, which must count as empty just like zero.
    EXPECT_TRUE(CRect(5, 5, 1, 10).isEmpty());
    EXPECT_TRUE(CRect().isEmpty());
}

// The result takes the larger left and top and the smaller right and bottom. For 0 to 10 and 20 to
// 30 that would be 20 to 10, so right is raised to 20 and the width is 0 instead of -10.
TEST(CRectTest, BoundIntersectsAndNeverInverts)
{
    struct Case { CRect a, b, expected; };
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 20, 20}, {5, 5, 10, 10}},
        {{0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}},
        // Disjoint horizontally: right collapses onto left.
        {{0, 0, 10, 10}, {20, 2, 30, 8}, {20, 2, 20, 8}},
        // Disjoint vertically: bottom collapses onto top.
        {{0, 0, 10, 10}, {2, 20, 8, 30}, {2, 20, 8, 20}},
        // Disjoint both ways.
        {{0, 0, 10, 10}, {20, 20, 30, 30}, {20, 20, 20, 20}},
    };
    for (const Case& c : cases) {
        // bound changes the rectangle it is called on, and the table is const.
        CRect r = c.a;
        r.bound(c.b);
        EXPECT_EQ(r, c.expected);
        EXPECT_GE(r.width(), 0.0);
        EXPECT_GE(r.height(), 0.0);
    }
}

TEST(CRectTest, UniteOffsetAndCenter)
{
    CRect r(0, 0, 10, 10);
    // The union keeps the outermost edges: left -5 and bottom 20 from the argument, top 0 and
    // right 10 from r.
    r.unite(CRect(-5, 5, 3, 20));
    EXPECT_EQ(r, CRect(-5, 0, 10, 20));

    // Applied to the united rectangle, this moves both edges of an axis by the same amount, so the
    // size stays 15 by 20.
    r.offset(5, -2);
    EXPECT_EQ(r, CRect(0, -2, 15, 18));
    EXPECT_DOUBLE_EQ(r.width(), 15.0);
    EXPECT_DOUBLE_EQ(r.height(), 20.0);

    const CPoint c = CRect(10, 20, 15, 40).center();
    EXPECT_DOUBLE_EQ(c.x, 12.5);
    EXPECT_DOUBLE_EQ(c.y, 30.0);
}

namespace {

// Reports its destruction through a flag of the test, since the object cannot be asked after it is
// gone. The flag must outlive the object.
class Tracked : public Tenro::CBaseObject
{
public:
    explicit Tracked(bool& destroyed) : m_destroyed(destroyed) {}
    ~Tracked() override { m_destroyed = true; }

private:
    bool& m_destroyed;
};

} // namespace

// An object starts with one reference, that of its creator. The last forget deletes it, so it must
// come from new and must not be touched afterwards.
TEST(CBaseObjectTest, ReferenceCounting)
{
    bool destroyed = false;
    Tracked* obj = new Tracked(destroyed);
    EXPECT_EQ(obj->getNbReference(), 1);

    obj->remember();
    EXPECT_EQ(obj->getNbReference(), 2);
    obj->forget();
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(obj->getNbReference(), 1);

    obj->forget();
    EXPECT_TRUE(destroyed);
}

// The base class answers 0 to known and unknown messages and accepts a null sender. Message names
// are plain strings, so the constant's text is checked as well.
TEST(CBaseObjectTest, PlainObjectAnswersNoMessage)
{
    Tenro::CBaseObject obj;
    EXPECT_EQ(obj.notify(nullptr, Tenro::kMsgCheckIfViewContainer), 0);
    EXPECT_EQ(obj.notify(&obj, "anything"), 0);
    EXPECT_STREQ(Tenro::kMsgCheckIfViewContainer, "kMsgCheckIfViewContainer");
}
