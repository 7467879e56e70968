#pragma once

#include "gfx/Point.h"
#include "gfx/Size.h"

#include <optional>

namespace lumora::gfx {

// Row-vector convention: a point p maps to p * M with
//   M = | a  b  0 |
//       | c  d  0 |
//       | tx ty 1 |
// so x' = a*x + c*y + tx and y' = b*x + d*y + ty.
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static AffineTransform identity() { return {}; }
    static AffineTransform makeScale(double sx, double sy);
    static AffineTransform makeRotation(double radians);
    static AffineTransform makeTranslation(double dx, double dy);

    // Exact component comparison: callers compare track matrices bit for bit.
    friend bool operator==(const AffineTransform&, const AffineTransform&) = default;
    bool isIdentity() const { return *this == AffineTransform{}; }

    // "this, then other": points transform as p * this * other.
    AffineTransform concatenating(const AffineTransform& other) const;
    // Each of these applies the new step first, then this transform, as the
    // usual scaled/rotated/translated-by operations on a current transform do.
    AffineTransform scaledBy(double sx, double sy) const;
    AffineTransform rotatedBy(double radians) const;
    AffineTransform translatedBy(double dx, double dy) const;
    AffineTransform inverted() const; // unchanged when not invertible

    double determinant() const { return a * d - b * c; }
    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Size apply(Size s) const { return {a * s.width + c * s.height, b * s.width + d * s.height}; }

    // The same transform moved so that the rectangle (0, 0, size) it maps
    // starts at the origin. A video's track matrix may turn its pictures
    // about the origin with no offset (most phones write it so): anchored,
    // the turned picture lies where it is shown.
    AffineTransform anchored(Size size) const;
    // The width and height of the rectangle (0, 0, size) once mapped.
    Size boundingSize(Size size) const;
    // Clockwise quarter turns, 0 to 3, when the linear part is a plain turn
    // by a multiple of 90 degrees; nothing for a mirror, a scale or another
    // angle. The offset is not looked at.
    std::optional<int> quarterTurns() const;
};

} // namespace lumora::gfx
