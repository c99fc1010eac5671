/*
 * Tests and combines rectangles given by their edges; the right and bottom edges lie outside, so
 * rectangles that merely touch share no point.
 */
#include "sulvex/gui/toolkit/CRect.h"

#include <algorithm>

namespace Tenro {

bool CRect::pointInside(const CPoint& p) const
{
    return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
}

bool CRect::isEmpty() const
{
    return !(right > left && bottom > top);
}

CRect& CRect::bound(const CRect& r)
{
    left = std::max(left, r.left);
    top = std::max(top, r.top);
    right = std::min(right, r.right);
    bottom = std::min(bottom, r.bottom);
    // Without overlap the result is empty rather than inverted: 0 to 10 bound to 20 to 30 gives 20
    // to 20.
    if (top > bottom)
        bottom = top;
    if (left > right)
        right = left;
    return *this;
}

CRect& CRect::unite(const CRect& r)
{
    left = std::min(left, r.left);
    top = std::min(top, r.top);
    right = std::max(right, r.right);
    bottom = std::max(bottom, r.bottom);
    return *this;
}

CPoint CRect::center() const
{
    return CPoint(left + width() / 2.0, top + height() / 2.0);
}

} // namespace Tenro
