/*
 * An axis-aligned rectangle stored as an origin plus a size that may be negative; the out-of-line
 * methods read its edges so they accept either direction.
 */
#pragma once

#include "gfx/Point.h"
#include "gfx/Size.h"

namespace lumora::gfx {

// Forward-declared; only applying takes one, by reference.
struct AffineTransform;

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(Point o, Size s) : origin(o), size(s) {}
    Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}

    friend bool operator==(const Rect&, const Rect&) = default;

    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    // The smaller and larger edge on each axis, correct for negative sizes too.
    double minX() const;
    double minY() const;
    double maxX() const;
    double maxY() const;
    // The midpoint of the origin and the far edge, also correct when the size is negative.
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    Point center() const { return {midX(), midY()}; }

    // Empty when either side is zero or negative, so a flipped rectangle counts as empty even
    // before it is standardized.
    bool isEmpty() const { return size.isEmpty(); }
    // Flips negative widths and heights so the origin is the top-left corner.
    Rect standardized() const;
    bool contains(Point p) const;
    bool intersects(const Rect& other) const;
    Rect intersection(const Rect& other) const;
    Rect unionWith(const Rect& other) const;
    Rect insetBy(double dx, double dy) const;
    Rect offsetBy(double dx, double dy) const;
    Rect integral() const;
    // Bounding box of the four transformed corners.
    Rect applying(const AffineTransform& t) const;
};

} // namespace lumora::gfx
