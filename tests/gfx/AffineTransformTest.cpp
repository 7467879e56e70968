/*
 * Tests AffineTransform composition order, scaling, inversion and the bounds of a turned
 * rectangle. It also tests the helpers for pictures stored turned: anchored, which chooses the
 * offset that puts the turned frame at the origin; quarterTurns, which recognises multiples of a
 * quarter turn; and boundingSize, which gives the turned frame's size.
 */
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
    // This matrix turns a quarter and moves right by 1080, so the origin lands at (1080, 0).
    EXPECT_EQ(t.apply(Point{0, 0}), (Point{1080, 0}));
}

TEST(AffineTransform, ScaledByScalesBeforeTheCurrentTransform) {
    AffineTransform moved = AffineTransform::makeTranslation(100, 0);
    AffineTransform scaled = moved.scaledBy(2, 2);
    // (1, 1) is scaled to (2, 2) first and then moved by 100, giving (102, 2).
    EXPECT_EQ(scaled.apply(Point{1, 1}), (Point{102, 2}));
    AffineTransform twice = AffineTransform::identity().scaledBy(1.1, 1.1).scaledBy(1.1, 1.1);
    // Scaling twice by 1.1 multiplies, so a becomes 1.21.
    EXPECT_DOUBLE_EQ(twice.a, 1.1 * 1.1);
}

TEST(AffineTransform, InverseUndoesAndQuarterTurnBoundsSwapSides) {
    AffineTransform r = AffineTransform::makeRotation(std::numbers::pi / 2).translatedBy(5, 7);
    Point p = r.inverted().apply(r.apply(Point{3, 4}));
    EXPECT_NEAR(p.x, 3, 1e-9);
    EXPECT_NEAR(p.y, 4, 1e-9);
    // A 1920 x 1080 box turned a quarter and shifted by 1080 covers x from 0 to 1080 and y from 0
    // to 1920.
    Rect box = Rect(0, 0, 1920, 1080).applying(AffineTransform{0, 1, -1, 0, 1080, 0});
    EXPECT_NEAR(box.width(), 1080, 1e-9);
    EXPECT_NEAR(box.height(), 1920, 1e-9);
    EXPECT_NEAR(box.x(), 0, 1e-9);
}

TEST(AffineTransform, AnchoredPutsATurnedPictureAtTheOriginWithOrWithoutAnOffset) {
    using lumora::gfx::Size;
    const Size stored{1920, 1080};
    struct Case {
        AffineTransform turn; // as written without an offset
        AffineTransform withOffset;
        int quarterTurns;
        Size shown;
    };
    for (const Case& c : {
             // Each offset moves the turned 1920 x 1080 frame back to the origin: 1080 across for
             // one turn, 1920 and 1080 for a half turn, 1920 down for three turns.
             Case{{1, 0, 0, 1, 0, 0}, {1, 0, 0, 1, 0, 0}, 0, {1920, 1080}},
             Case{{0, 1, -1, 0, 0, 0}, {0, 1, -1, 0, 1080, 0}, 1, {1080, 1920}},
             Case{{-1, 0, 0, -1, 0, 0}, {-1, 0, 0, -1, 1920, 1080}, 2, {1920, 1080}},
             Case{{0, -1, 1, 0, 0, 0}, {0, -1, 1, 0, 0, 1920}, 3, {1080, 1920}},
         }) {
        EXPECT_EQ(c.turn.anchored(stored), c.withOffset);
        EXPECT_EQ(c.withOffset.anchored(stored), c.withOffset);
        // A wrong offset is put right too.
        AffineTransform off = c.turn;
        off.tx = 7;
        off.ty = -3;
        // anchored ignores whatever offset is already present and computes it from the turn and
        // the stored size.
        EXPECT_EQ(off.anchored(stored), c.withOffset);
        EXPECT_EQ(c.turn.quarterTurns(), c.quarterTurns);
        EXPECT_EQ(c.withOffset.quarterTurns(), c.quarterTurns);
        EXPECT_EQ(c.turn.boundingSize(stored), c.shown);
    }
    EXPECT_EQ(AffineTransform::makeRotation(std::numbers::pi / 2).quarterTurns(), 1);
    // A mirror, a uniform scale and a 0.3 radian rotation are not quarter turns.
    EXPECT_EQ((AffineTransform{-1, 0, 0, 1, 0, 0}.quarterTurns()), std::nullopt);
    EXPECT_EQ(AffineTransform::makeScale(2, 2).quarterTurns(), std::nullopt);
    EXPECT_EQ(AffineTransform::makeRotation(0.3).quarterTurns(), std::nullopt);
}
