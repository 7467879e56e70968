#include "gfx/AffineTransform.h"

#include "gfx/Rect.h"

#include <gtest/gtest.h>
#include <numbers>

using lumora::gfx::AffineTransform;
using lumora::gfx::Point;
using lumora::gfx::Rect;

TEST(AffineTransform, ConcatenationAppliesTheReceiverFirst) {
    // t, then S, then T0: a point moves as p * t * S * T0.
    AffineTransform t{0, 1, -1, 0, 1080, 0};
    AffineTransform s = AffineTransform::makeScale(0.5, 0.5);
    AffineTransform t0 = AffineTransform::makeTranslation(10, 20);
    AffineTransform all = t.concatenating(s).concatenating(t0);
    Point p{100, 50};
    Point expected = t0.apply(s.apply(t.apply(p)));
    EXPECT_DOUBLE_EQ(all.apply(p).x, expected.x);
    EXPECT_DOUBLE_EQ(all.apply(p).y, expected.y);
    EXPECT_EQ(t.apply(Point{0, 0}), (Point{1080, 0}));
}

TEST(AffineTransform, ScaledByScalesBeforeTheCurrentTransform) {
    AffineTransform moved = AffineTransform::makeTranslation(100, 0);
    AffineTransform scaled = moved.scaledBy(2, 2);
    EXPECT_EQ(scaled.apply(Point{1, 1}), (Point{102, 2}));
    AffineTransform twice = AffineTransform::identity().scaledBy(1.1, 1.1).scaledBy(1.1, 1.1);
    EXPECT_DOUBLE_EQ(twice.a, 1.1 * 1.1);
}

TEST(AffineTransform, InverseUndoesAndQuarterTurnBoundsSwapSides) {
    AffineTransform r = AffineTransform::makeRotation(std::numbers::pi / 2).translatedBy(5, 7);
    Point p = r.inverted().apply(r.apply(Point{3, 4}));
    EXPECT_NEAR(p.x, 3, 1e-9);
    EXPECT_NEAR(p.y, 4, 1e-9);
    Rect box = Rect(0, 0, 1920, 1080).applying(AffineTransform{0, 1, -1, 0, 1080, 0});
    EXPECT_NEAR(box.width(), 1080, 1e-9);
    EXPECT_NEAR(box.height(), 1920, 1e-9);
    EXPECT_NEAR(box.x(), 0, 1e-9);
}
