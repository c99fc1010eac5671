#pragma once
// A position in the toolkit's units (y grows downwards).

namespace Tenro {

struct CPoint
{
    double x = 0.0;
    double y = 0.0;

    CPoint() = default;
    CPoint(double x_, double y_) : x(x_), y(y_) {}

    CPoint& offset(double dx, double dy)
    {
        x += dx;
        y += dy;
        return *this;
    }
    bool operator==(const CPoint& o) const { return x == o.x && y == o.y; }
    bool operator!=(const CPoint& o) const { return !(*this == o); }
};

} // namespace Tenro
