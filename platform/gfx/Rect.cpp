/*
 * Geometry on rectangles whose width and height may be negative. Each query reads the edges
 * through minX…maxY, so a flipped rectangle behaves like its standardized form.
 */
#include "gfx/Rect.h"

#include "gfx/AffineTransform.h"

#include <algorithm>
#include <cmath>

namespace lumora::gfx {

double Rect::minX() const {
    return std::min(origin.x, origin.x + size.width);
}
double Rect::minY() const {
    return std::min(origin.y, origin.y + size.height);
}
double Rect::maxX() const {
    return std::max(origin.x, origin.x + size.width);
}
double Rect::maxY() const {
    return std::max(origin.y, origin.y + size.height);
}

Rect Rect::standardized() const {
    return {minX(), minY(), maxX() - minX(), maxY() - minY()};
}

bool Rect::contains(Point p) const {
    // The test is half-open: a point on the max edge is outside, so two rectangles that share an
    // edge never both contain it.
    return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

bool Rect::intersects(const Rect& other) const {
    return !intersection(other).isEmpty();
}

Rect Rect::intersection(const Rect& other) const {
    double left = std::max(minX(), other.minX());
    double top = std::max(minY(), other.minY());
    double right = std::min(maxX(), other.maxX());
    double bottom = std::min(maxY(), other.maxY());
    // Rectangles that only touch, or do not overlap, give the empty default rectangle, which
    // intersects then reports as no overlap.
    if (right <= left || bottom <= top)
        return {};
    return {left, top, right - left, bottom - top};
}

Rect Rect::unionWith(const Rect& other) const {
    // An empty side is ignored, so it cannot stretch the union toward its origin.
    if (isEmpty())
        return other.standardized();
    if (other.isEmpty())
        return standardized();
    double left = std::min(minX(), other.minX());
    double top = std::min(minY(), other.minY());
    return {left, top, std::max(maxX(), other.maxX()) - left, std::max(maxY(), other.maxY()) - top};
}

Rect Rect::insetBy(double dx, double dy) const {
    // The rectangle is standardized first, so a positive dx moves both vertical edges inward
    // whichever way the width runs; a negative dx grows the rectangle.
    Rect r = standardized();
    return {r.origin.x + dx, r.origin.y + dy, r.size.width - 2 * dx, r.size.height - 2 * dy};
}

Rect Rect::offsetBy(double dx, double dy) const {
    return {origin.x + dx, origin.y + dy, size.width, size.height};
}

// Rounds outward to whole numbers so the result covers the original: {0.5, 0.2, 1, 1} gives {0, 0,
// 2, 2}.
Rect Rect::integral() const {
    double left = std::floor(minX());
    double top = std::floor(minY());
    return {left, top, std::ceil(maxX()) - left, std::ceil(maxY()) - top};
}

Rect Rect::applying(const AffineTransform& t) const {
    Point corners[] = {{minX(), minY()}, {maxX(), minY()}, {minX(), maxY()}, {maxX(), maxY()}};
    Point first = t.apply(corners[0]);
    double left = first.x, right = first.x, top = first.y, bottom = first.y;
    for (const Point& c : corners) {
        Point p = t.apply(c);
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    return {left, top, right - left, bottom - top};
}

} // namespace lumora::gfx
