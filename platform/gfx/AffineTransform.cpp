/*
 * Builds and combines 2-D affine matrices in the header's row-vector convention, where
 * concatenating multiplies this by the other, so the left operand acts first. The scaled, rotated
 * and translated variants put the new step in front of the current transform. inverted solves the
 * matrix in closed form. anchored, boundingSize and quarterTurns read where a mapped rectangle
 * lands and whether the linear part is a plain quarter turn.
 */
#include "gfx/AffineTransform.h"

#include "gfx/Rect.h"

#include <cmath>

namespace lumora::gfx {

AffineTransform AffineTransform::makeScale(double sx, double sy) {
    return {sx, 0, 0, sy, 0, 0};
}

AffineTransform AffineTransform::makeRotation(double radians) {
    double cosine = std::cos(radians);
    double sine = std::sin(radians);
    // For π/2 this gives (0, 1, -1, 0), the entry quarterTurns counts as one turn.
    return {cosine, sine, -sine, cosine, 0, 0};
}

AffineTransform AffineTransform::makeTranslation(double dx, double dy) {
    return {1, 0, 0, 1, dx, dy};
}

AffineTransform AffineTransform::concatenating(const AffineTransform& o) const {
    // Row-vector product: this offset row is carried through other's linear part, then other's
    // offset is added. E.g. a translation by (5, 0) concatenating a scale by 2 gives tx = 10.
    return {a * o.a + b * o.c, a * o.b + b * o.d,          c * o.a + d * o.c,
            c * o.b + d * o.d, tx * o.a + ty * o.c + o.tx, tx * o.b + ty * o.d + o.ty};
}

AffineTransform AffineTransform::scaledBy(double sx, double sy) const {
    // The new step comes first: a point is scaled, then put through this transform.
    return makeScale(sx, sy).concatenating(*this);
}

AffineTransform AffineTransform::rotatedBy(double radians) const {
    return makeRotation(radians).concatenating(*this);
}

AffineTransform AffineTransform::translatedBy(double dx, double dy) const {
    return makeTranslation(dx, dy).concatenating(*this);
}

AffineTransform AffineTransform::inverted() const {
    double det = determinant();
    // Only an exact zero counts as singular; a tiny determinant still yields a huge inverse.
    if (det == 0)
        return *this;
    // The 2×2 part inverts to (d, -b, -c, a) / det, and the offset is minus the old offset through
    // that inverse. E.g. a translation by (3, 4) has det 1 and inverts to offset (-3, -4).
    return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
}

AffineTransform AffineTransform::anchored(Size size) const {
    // E.g. a quarter turn of 100×50 maps to x from -50 to 0, so shown.x() is -50 and the new tx
    // grows by 50.
    Rect shown = Rect({0, 0}, size).applying(*this);
    AffineTransform moved = *this;
    // + 0.0 keeps a zero offset from reading as -0.
    moved.tx = tx - shown.x() + 0.0;
    moved.ty = ty - shown.y() + 0.0;
    return moved;
}

Size AffineTransform::boundingSize(Size size) const {
    return Rect({0, 0}, size).applying(*this).size;
}

std::optional<int> AffineTransform::quarterTurns() const {
    // Matrices read from files are snapped, but a product of turns is not.
    auto near = [](double value, double target) { return std::fabs(value - target) < 1e-9; };
    // Linear parts (a, b, c, d) of 0, 1, 2 and 3 quarter turns as makeRotation builds them, so the
    // matching index is the turn count.
    const double turns[4][4] = {{1, 0, 0, 1}, {0, 1, -1, 0}, {-1, 0, 0, -1}, {0, -1, 1, 0}};
    for (int i = 0; i < 4; ++i) {
        if (near(a, turns[i][0]) && near(b, turns[i][1]) && near(c, turns[i][2]) &&
            near(d, turns[i][3]))
            return i;
    }
    return std::nullopt;
}

} // namespace lumora::gfx
