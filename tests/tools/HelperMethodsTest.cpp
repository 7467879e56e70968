/*
 * Checks HelperMethods, which lays a picture over a mask so that it fills the mask, and then cuts
 * the picture out by that mask. layout is tested on sizes alone. Each expected scale is the larger
 * of the mask-to-picture width and height ratios, with the scaled picture centred and clipped to
 * the mask. maskImage and doImageMask must give identical pixels, and maskImageWithMask uses a
 * picture as its own mask. Pixel positions are read back through the colours positionPicture
 * paints.
 */
#include "tools/HelperMethods.h"

#include "testing/TestPictures.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace lumora;
using lumora::testing::makePicture;

namespace {

// Red tells the column and green the row, so a pixel shows where in the
// picture it came from.
gfx::Image positionPicture(int width, int height, double scale = 1,
                           gfx::ImageOrientation orientation = gfx::ImageOrientation::Up) {
    // Needs a width and height of at least 2, since each channel divides by width - 1 or height -
    // 1; in a 60-wide picture column 29 gets red 29 * 255 / 59 = 125 and the last column 255.
    return makePicture(
        width, height,
        [&](int x, int y) {
            return gfx::Rgba8{std::uint8_t(x * 255 / (width - 1)),
                              std::uint8_t(y * 255 / (height - 1)), 60, 255};
        },
        scale, orientation);
}

gfx::Image whiteMask(int width, int height, double scale = 1) {
    return lumora::testing::solidPicture(width, height, lumora::testing::kWhite, scale);
}

} // namespace

TEST(HelperMethods, LaysThePictureOverTheMaskToFillIt) {
    struct Case {
        const char* what;
        gfx::Size picture, mask;
        int pixelWidth, pixelHeight;
        double scale;
        gfx::Rect drawn;
    };
    // Traced through the larger ratio: a 100 x 100 picture in a 100 x 200 mask scales by max(1, 2)
    // = 2 to 200 x 200, centred at x = (100 - 200) / 2 = -50; the 100 x 50 picture in a 100.6-wide
    // mask scales by 1.006 to 100.6 x 50.3, so y = (50 - 50.3) / 2 = -0.15, while the pixel width
    // truncates to 100.
    const Case cases[] = {
        {"same size", {100, 80}, {100, 80}, 100, 80, 1, {0, 0, 100, 80}},
        {"picture at scale 3 and its mask",
         {400, 300},
         {1200, 900},
         1200,
         900,
         3,
         {0, 0, 1200, 900}},
        {"too short at the width's ratio", {100, 100}, {100, 200}, 100, 200, 2, {-50, 0, 200, 200}},
        {"too narrow at the width's ratio",
         {200, 100},
         {100, 100},
         100,
         100,
         1,
         {-50, 0, 200, 100}},
        {"a tie keeps the width's ratio", {50, 50}, {100, 100}, 100, 100, 2, {0, 0, 100, 100}},
        {"fractional mask width", {100, 50}, {100.6, 50}, 100, 50, 1.006, {0, -0.15, 100.6, 50.3}},
    };
    for (const Case& c : cases) {
        auto layout = HelperMethods::layout(c.picture, c.mask);
        ASSERT_TRUE(layout) << c.what;
        EXPECT_EQ(layout->pixelWidth, c.pixelWidth) << c.what;
        EXPECT_EQ(layout->pixelHeight, c.pixelHeight) << c.what;
        EXPECT_DOUBLE_EQ(layout->scale, c.scale) << c.what;
        EXPECT_NEAR(layout->drawRect.x(), c.drawn.x(), 1e-9) << c.what;
        EXPECT_NEAR(layout->drawRect.y(), c.drawn.y(), 1e-9) << c.what;
        EXPECT_NEAR(layout->drawRect.width(), c.drawn.width(), 1e-9) << c.what;
        EXPECT_NEAR(layout->drawRect.height(), c.drawn.height(), 1e-9) << c.what;
        // The clip is the whole mask in points, however far the drawn picture spills past it.
        EXPECT_EQ(layout->clipRect, (gfx::Rect{0, 0, c.mask.width, c.mask.height})) << c.what;
    }
}

TEST(HelperMethods, AMaskWithoutPixelsGivesNothing) {
    // A 0.6-point width truncates to zero pixels, so it counts as empty like a zero side or a
    // default size.
    for (gfx::Size mask : {gfx::Size{0, 100}, gfx::Size{100, 0}, gfx::Size{0.6, 40}, gfx::Size{}})
        EXPECT_FALSE(HelperMethods::layout({100, 100}, mask)) << mask.width << "x" << mask.height;
    gfx::Image picture = positionPicture(20, 20);
    // A default image as the mask makes both cut-out calls return nothing.
    EXPECT_FALSE(HelperMethods().maskImage(picture, gfx::Image()));
    EXPECT_FALSE(HelperMethods().doImageMask(picture, gfx::Image()));
}

TEST(HelperMethods, SameSizeOnlyTheMaskChangesThePicture) {
    gfx::Image picture = positionPicture(60, 40);
    gfx::Image mask = makePicture(60, 40, [](int x, int) {
        return x < 30 ? lumora::testing::kWhite : lumora::testing::kBlack;
    });
    auto cutOut = HelperMethods().maskImage(picture, mask);
    ASSERT_TRUE(cutOut);
    EXPECT_EQ(cutOut->size(), (gfx::Size{60, 40}));
    for (int y : {0, 17, 39}) {
        EXPECT_EQ(cutOut->pixel(0, y), picture.pixel(0, y));
        EXPECT_EQ(cutOut->pixel(29, y), picture.pixel(29, y));
        EXPECT_EQ(cutOut->pixel(30, y), lumora::testing::kClear);
        EXPECT_EQ(cutOut->pixel(59, y), lumora::testing::kClear);
    }
    auto other = HelperMethods().doImageMask(picture, mask);
    ASSERT_TRUE(other);
    // The two entry points are compared byte for byte, so a change to one must carry over to the
    // other.
    EXPECT_EQ(other->rgbaPixels(), cutOut->rgbaPixels());
}

TEST(HelperMethods, ATallMaskShowsTheMiddleOfThePictureAtTwiceItsSize) {
    gfx::Image picture = positionPicture(100, 100);
    auto cutOut = HelperMethods().maskImage(picture, whiteMask(100, 200));
    ASSERT_TRUE(cutOut);
    ASSERT_EQ(cutOut->pixelWidth(), 100);
    ASSERT_EQ(cutOut->pixelHeight(), 200);
    // Drawn 200 x 200 at (-50, 0): column x shows picture column (x + 50) / 2.
    for (int x : {0, 50, 99})
        for (int y : {2, 100, 197}) {
            // Traced: x = 0 maps to picture column 25, x = 99 to column 74 and y = 197 to row 98;
            // the tolerance of 4 allows for resampling.
            gfx::Rgba8 expected = picture.pixel((x + 50) / 2, y / 2);
            EXPECT_NEAR(cutOut->pixel(x, y).r, expected.r, 4) << x << "," << y;
            EXPECT_NEAR(cutOut->pixel(x, y).g, expected.g, 4) << x << "," << y;
            EXPECT_EQ(cutOut->pixel(x, y).a, 255) << x << "," << y;
        }
}

TEST(HelperMethods, APictureAtScaleThreeKeepsItsFullResolution) {
    gfx::Image picture = positionPicture(1200, 900, 3);
    ASSERT_EQ(picture.size(), (gfx::Size{400, 300}));
    // The picture is 1200 x 900 pixels but 400 x 300 points, so layout scales by 3 and the result
    // must equal the source bytes, not a 400 x 300 copy.
    auto cutOut = HelperMethods().maskImage(picture, whiteMask(1200, 900));
    ASSERT_TRUE(cutOut);
    EXPECT_EQ(cutOut->scale(), 1);
    EXPECT_EQ(cutOut->size(), (gfx::Size{1200, 900}));
    EXPECT_EQ(cutOut->rgbaPixels(), picture.rgbaPixels());
}

TEST(HelperMethods, AFractionalMaskWidthTruncatesTheBitmap) {
    // 503 pixels at scale 5 are 100.6 points.
    auto cutOut = HelperMethods().maskImage(positionPicture(100, 50), whiteMask(503, 250, 5));
    ASSERT_TRUE(cutOut);
    EXPECT_EQ(cutOut->pixelWidth(), 100);
    EXPECT_EQ(cutOut->pixelHeight(), 50);
    EXPECT_EQ(cutOut->pixel(50, 25).a, 255);
}

TEST(HelperMethods, TheResultNeverCarriesThePicturesOrientation) {
    gfx::Image stored = positionPicture(40, 40);
    gfx::Image turned = stored.withScale(1, gfx::ImageOrientation::Right);
    // Same stored bitmap, marked as turned a quarter to the right.
    auto cutOut = HelperMethods().maskImage(turned, whiteMask(40, 40));
    ASSERT_TRUE(cutOut);
    EXPECT_EQ(cutOut->orientation(), gfx::ImageOrientation::Up);
    // The stored bitmap as it is, not turned upright.
    EXPECT_EQ(cutOut->rgbaPixels(), stored.rgbaPixels());
}

TEST(HelperMethods, ASelfMaskKeepsOnlyTheLightParts) {
    gfx::Image picture = makePicture(30, 10, [](int x, int) {
        return x < 15 ? lumora::testing::kWhite : lumora::testing::kBlack;
    });
    // Left half white, right half black: as its own mask the white half stays and the black half
    // goes clear.
    auto cutOut = HelperMethods().maskImageWithMask(picture);
    ASSERT_TRUE(cutOut);
    EXPECT_EQ(cutOut->pixel(3, 5), lumora::testing::kWhite);
    EXPECT_EQ(cutOut->pixel(25, 5), lumora::testing::kClear);
}
