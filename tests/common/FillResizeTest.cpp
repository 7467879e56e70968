/*
 * Checks aspectFillRect on sample sizes and aspectFillImage, which draws a picture aspect-filled
 * into a new image of the target size at the main screen's scale. The helper `bands` builds a
 * three-colour picture, so the pixels of the result show which part of the source was kept and
 * which was cut. Reset screen state and the picture's geometry decide the expected pixel size and
 * colours.
 */
#include "common/FillResize.h"

#include "ui/Screen.h"

#include <gtest/gtest.h>

using lumora::aspectFillRect;
using lumora::gfx::Rect;
using lumora::gfx::Size;

// Worked case: 1080×1920 into 390×844 gives ratios of about 0.361 and 0.440. The larger one sets
// the height to 844 and the width to 1080 · 844 / 1920 = 474.75, so x = (390 − 474.75) / 2 =
// −42.375.
TEST(AspectFill, ScalesByTheLargerRatioAndCenters) {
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

TEST(AspectFill, AnEmptyPictureCoversNothing) {
    EXPECT_EQ(aspectFillRect({0, 0}, {50, 50}), Rect(0, 0, 0, 0));
    EXPECT_EQ(aspectFillRect({0, 10}, {50, 50}), Rect(0, 0, 0, 0));
}

namespace {

using lumora::gfx::Image;

// Three bands across the longer side: red, green (the middle half), blue.
Image bands(int width, int height) {
    // Bytes are pushed in row-major order, four per pixel as red, green, blue, alpha.
    std::vector<uint8_t> rgba;
    bool across = width >= height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // `t` is the pixel centre's fraction along the longer side. For width 100, x 24 gives
            // 0.245 (red), x 25 gives 0.255 (green), x 74 gives 0.745 (green) and x 75 gives 0.755
            // (blue).
            double t = across ? (x + 0.5) / width : (y + 0.5) / height;
            int band = t < 0.25 ? 0 : t < 0.75 ? 1 : 2;
            rgba.insert(rgba.end(), {uint8_t(band == 0 ? 255 : 0), uint8_t(band == 1 ? 255 : 0),
                                     uint8_t(band == 2 ? 255 : 0), 255});
        }
    return Image::fromPixels(width, height, rgba);
}

TEST(AspectFill, DrawsTheMiddleOfThePictureAtTheTargetSizeAndScreenScale) {
    // After the reset, a 50-point result must be 100 pixels wide, so the main screen's scale is 2
    // here.
    lumora::ui::Screen::main().reset();
    // A 100×50 picture into 50×50 scales by 1 and overflows by 50 in width, so 25 is cut from each
    // end. Those are exactly the red and blue quarters; a 50×100 picture loses the same quarters
    // vertically.
    for (auto [w, h] : {std::pair{100, 50}, {50, 100}}) {
        auto filled = lumora::aspectFillImage(bands(w, h), {50, 50});
        ASSERT_TRUE(filled);
        EXPECT_EQ(filled->size(), Size(50, 50));
        EXPECT_EQ(filled->scale(), lumora::ui::Screen::main().scale());
        int pixels = filled->pixelWidth();
        ASSERT_EQ(pixels, 100);
        // Only the green middle half shows; the red and blue ends are cut.
        for (auto [x, y] : {std::pair{1, 1}, {98, 1}, {1, 98}, {98, 98}, {50, 50}}) {
            auto pixel = filled->pixel(x, y);
            EXPECT_EQ(pixel.g, 255) << w << "x" << h << " at " << x << "," << y;
            EXPECT_EQ(pixel.r, 0);
            EXPECT_EQ(pixel.b, 0);
            EXPECT_EQ(pixel.a, 255);
        }
    }
}

// A target with a zero or negative side gives no image. An empty Image source still gives an image
// of the target size, and it is fully transparent.
TEST(AspectFill, GivesNothingWhenNoContextCanBeMade) {
    EXPECT_FALSE(lumora::aspectFillImage(bands(10, 10), {0, 50}));
    EXPECT_FALSE(lumora::aspectFillImage(bands(10, 10), {-5, -5}));
    // An empty picture fills nothing: a clear picture of the target size.
    auto clear = lumora::aspectFillImage(Image(), {4, 4});
    ASSERT_TRUE(clear);
    EXPECT_EQ(clear->pixel(2, 2).a, 0);
}

} // namespace
