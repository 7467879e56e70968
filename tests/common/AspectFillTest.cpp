/*
 * Checks aspectFillRect. It scales a source size by the larger of the two width and height ratios
 * so that it covers the target, then centres it, which crops the overflowing axis evenly on both
 * sides.
 */
#include "common/AspectFill.h"

#include <gtest/gtest.h>

using lumora::aspectFillRect;
using lumora::gfx::Rect;
using lumora::gfx::Size;

// Worked case: 100×50 into 50×50 gives ratios 0.5 and 1. The larger ratio is 1, so the drawing is
// 100×50 at x = (50 − 100) / 2 = −25. A 10×10 source scales by 5 and fits exactly.
TEST(AspectFill, ScalesByTheLargerRatioAndCentres) {
    struct Case {
        Size source, target;
        Rect drawn;
    } cases[] = {
        {{100, 50}, {50, 50}, {-25, 0, 100, 50}},
        {{50, 100}, {50, 50}, {0, -25, 50, 100}},
        {{50, 50}, {50, 50}, {0, 0, 50, 50}},
        {{10, 10}, {50, 50}, {0, 0, 50, 50}},
        {{200, 100}, {100, 100}, {-50, 0, 200, 100}},
        {{1080, 1920}, {390, 844}, {(390 - 1080 * 844 / 1920.0) / 2, 0, 1080 * 844 / 1920.0, 844}},
        {{1920, 1080}, {100, 300}, {(100 - 1920 * 300 / 1080.0) / 2, 0, 1920 * 300 / 1080.0, 300}},
        {{100, 100}, {200, 50}, {0, (50 - 200) / 2.0, 200, 200}},
    };
    for (const auto& c : cases) {
        Rect got = aspectFillRect(c.source, c.target);
        EXPECT_DOUBLE_EQ(got.x(), c.drawn.x());
        EXPECT_DOUBLE_EQ(got.y(), c.drawn.y());
        EXPECT_DOUBLE_EQ(got.width(), c.drawn.width());
        EXPECT_DOUBLE_EQ(got.height(), c.drawn.height());
        // The drawing always covers the whole target.
        EXPECT_LE(got.minX(), 1e-9);
        EXPECT_LE(got.minY(), 1e-9);
        EXPECT_GE(got.maxX(), c.target.width - 1e-9);
        EXPECT_GE(got.maxY(), c.target.height - 1e-9);
    }
}

// A source with zero width yields the all-zero rect, whatever its height.
TEST(AspectFill, AnEmptyPictureCoversNothing) {
    EXPECT_EQ(aspectFillRect({0, 0}, {50, 50}), Rect(0, 0, 0, 0));
    EXPECT_EQ(aspectFillRect({0, 10}, {50, 50}), Rect(0, 0, 0, 0));
}
