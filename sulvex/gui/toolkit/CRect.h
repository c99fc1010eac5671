#pragma once
// A rectangle in the toolkit's units: left, top, right, bottom (y grows downwards).

#include "sulvex/gui/toolkit/CPoint.h"

namespace Tenro {

struct CRect
{
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;

    CRect() = default;
    CRect(double l, double t, double r, double b) : left(l), top(t), right(r), bottom(b) {}

    double width() const { return right - left; }
    double height() const { return bottom - top; }

    CRect& offset(double dx, double dy)
    {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
        return *this;
    }

    // Right and bottom edges are outside.
    bool pointInside(const CPoint& p) const;
    // True unless the rectangle has a positive width and height.
    bool isEmpty() const;
    // Intersection; an empty result collapses to a line or a point, never inverts.
    CRect& bound(const CRect& r);
    // Smallest box holding both.
    CRect& unite(const CRect& r);
    CPoint center() const;

    bool operator==(const CRect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const CRect& o) const { return !(*this == o); }
};

} // namespace Tenro
