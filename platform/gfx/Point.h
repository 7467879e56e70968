/*
 * A 2-D position with componentwise addition and subtraction and memberwise equality.
 */
#pragma once

namespace lumora::gfx {

struct Point {
    double x = 0;
    double y = 0;

    friend bool operator==(const Point&, const Point&) = default;
    Point operator+(const Point& o) const { return {x + o.x, y + o.y}; }
    Point operator-(const Point& o) const { return {x - o.x, y - o.y}; }
};

} // namespace lumora::gfx
