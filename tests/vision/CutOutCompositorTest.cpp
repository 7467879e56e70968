/*
 * Tests a compositor that cuts a picture out through a grey mask onto a canvas of a given pixel
 * size. Its output is compared with drawing the same placement through a graphics context's mask
 * clipping, which must agree closely across scaling and overflow cases. Other tests check white,
 * grey and black mask levels, cutting outside the mask's rectangle, errors for a canvas without
 * pixels, transparent output when the picture or mask is empty, and visibleShare, the share of
 * pixels whose alpha is at least 128. All test pictures are built per pixel with makePicture.
 */
#include "vision/CutOutCompositor.h"

#include "gfx/GraphicsContext.h"
#include "testing/TestPictures.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace lumora;
using lumora::testing::distance;
using lumora::testing::makePicture;
using vision::CutOutCompositor;
using vision::CutOutPlacement;

namespace {

// Smooth colours, so that two ways of resampling agree closely.
gfx::Image gradientPicture(int width, int height) {
    return makePicture(width, height, [&](int x, int y) {
        // Spreads each axis over 0...255; std::max keeps a one-pixel-wide picture from dividing by
        // zero. For example, width 60 maps x 59 to 255 and x 30 to 129.
        return gfx::Rgba8{std::uint8_t(x * 255 / std::max(1, width - 1)),
                          std::uint8_t(y * 255 / std::max(1, height - 1)), 96, 255};
    });
}

// Light in the middle, dark towards the edges.
gfx::Image softMask(int width, int height) {
    return makePicture(width, height, [&](int x, int y) {
        // The offset of each pixel's centre from the picture's middle, from −0.5 to 0.5 on each
        // axis.
        double dx = (x + 0.5) / width - 0.5, dy = (y + 0.5) / height - 0.5;
        // Brightness falls by 2.2 per unit of distance and reaches black beyond about 0.45 from
        // the middle, so the corners, about 0.71 away, are black.
        auto light = std::uint8_t(std::clamp(1.0 - 2.2 * std::hypot(dx, dy), 0.0, 1.0) * 255);
        return gfx::Rgba8{light, light, light, 255};
    });
}

// The same drawing through the graphics context's own mask clipping.
gfx::Image drawnWithClipping(const gfx::Image& picture, const gfx::Image& mask,
                             const CutOutPlacement& placement) {
    auto context = gfx::GraphicsContext::imageContext(
        {double(placement.width), double(placement.height)}, false, 1);
    // EXPECT, not ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(context.has_value());
    // The clip is set before drawing so that the picture is drawn already masked.
    context->clipToMask(mask, placement.maskRect);
    context->drawStoredBitmap(picture, placement.pictureRect);
    return context->makeImage();
}

} // namespace

TEST(CutOutCompositor, MatchesDrawingThroughAClipMask) {
    struct Case {
        const char* what;
        gfx::Image picture;
        gfx::Image mask;
        CutOutPlacement placement;
    };
    // In each placement the picture's rectangle comes third and the mask's rectangle fourth, as
    // drawnWithClipping uses them.
    const Case cases[] = {
        {"same size",
         gradientPicture(60, 40),
         softMask(60, 40),
         {60, 40, {0, 0, 60, 40}, {0, 0, 60, 40}}},
        {"scaled up, overflow cut on both sides",
         gradientPicture(40, 40),
         softMask(40, 80),
         {40, 80, {-20, 0, 80, 80}, {0, 0, 40, 80}}},
        {"scaled down",
         gradientPicture(240, 180),
         softMask(60, 45),
         {60, 45, {0, 0, 60, 45}, {0, 0, 60, 45}}},
        {"mask wider than its pixels",
         gradientPicture(50, 30),
         softMask(50, 30),
         {50, 30, {0, 0, 50.6, 30}, {0, 0, 50.6, 30}}},
        {"mask stretched over a larger canvas",
         gradientPicture(64, 64),
         softMask(16, 16),
         {64, 64, {0, 0, 64, 64}, {0, 0, 64, 64}}},
    };
    for (const Case& c : cases) {
        auto composed = CutOutCompositor::compose(c.picture, c.mask, c.placement);
        ASSERT_TRUE(composed.ok()) << c.what;
        gfx::Image expected = drawnWithClipping(c.picture, c.mask, c.placement);
        ASSERT_EQ(composed.value().pixelWidth(), c.placement.width) << c.what;
        ASSERT_EQ(composed.value().pixelHeight(), c.placement.height) << c.what;
        // Output is at scale 1, so pixel size equals canvas size.
        EXPECT_EQ(composed.value().scale(), 1) << c.what;
        double total = 0;
        int worst = 0;
        for (int y = 0; y < c.placement.height; ++y)
            for (int x = 0; x < c.placement.width; ++x) {
                int d = distance(composed.value().pixel(x, y), expected.pixel(x, y));
                total += d;
                worst = std::max(worst, d);
            }
        // The two resampling paths may differ a little pixel by pixel, but not on average: the
        // mean distance must stay below 2 and no pixel may be off by more than 24.
        EXPECT_LT(total / (c.placement.width * c.placement.height), 2.0) << c.what;
        EXPECT_LE(worst, 24) << c.what;
    }
}

TEST(CutOutCompositor, KeepsThePictureWhereTheMaskIsWhiteAndNothingWhereItIsBlack) {
    gfx::Image picture = gradientPicture(80, 50);
    gfx::Image mask = makePicture(80, 50, [](int x, int) {
        // Three vertical bands: white for x below 30, mid-grey from 30 to 49, and black from 50
        // on.
        if (x < 30)
            return lumora::testing::kWhite;
        if (x < 50)
            return gfx::Rgba8{128, 128, 128, 255};
        return lumora::testing::kBlack;
    });
    auto composed =
        CutOutCompositor::compose(picture, mask, {80, 50, {0, 0, 80, 50}, {0, 0, 80, 50}});
    ASSERT_TRUE(composed.ok());
    // Checks the top, middle and bottom rows.
    for (int y : {0, 25, 49}) {
        EXPECT_EQ(composed.value().pixel(10, y), picture.pixel(10, y));
        EXPECT_EQ(composed.value().pixel(79, y), lumora::testing::kClear);
        // A mask grey of 128 yields alpha 128, give or take rounding.
        EXPECT_NEAR(composed.value().pixel(40, y).a, 128, 1);
    }
}

TEST(CutOutCompositor, CutsAwayEverythingOutsideTheMasksRectangle) {
    gfx::Image picture = gradientPicture(40, 40);
    gfx::Image mask = lumora::testing::solidPicture(20, 20, lumora::testing::kWhite);
    auto composed =
        CutOutCompositor::compose(picture, mask, {40, 40, {0, 0, 40, 40}, {10, 10, 20, 20}});
    ASSERT_TRUE(composed.ok());
    // x 5 and x 35 fall outside the mask's span of 10...30, so they are transparent even where the
    // picture has colour.
    EXPECT_EQ(composed.value().pixel(5, 20), lumora::testing::kClear);
    EXPECT_EQ(composed.value().pixel(35, 20), lumora::testing::kClear);
    EXPECT_EQ(composed.value().pixel(20, 20), picture.pixel(20, 20));
}

TEST(CutOutCompositor, ACanvasWithoutPixelsIsAnError) {
    gfx::Image picture = gradientPicture(10, 10);
    // Zero width, zero height and negative width must each fail.
    for (CutOutPlacement placement :
         {CutOutPlacement{0, 10, {}, {}}, CutOutPlacement{10, 0, {}, {}},
          CutOutPlacement{-3, 10, {}, {}}})
        EXPECT_FALSE(CutOutCompositor::compose(picture, picture, placement).ok());
}

TEST(CutOutCompositor, AnEmptyPictureOrMaskLeavesTheCanvasTransparent) {
    gfx::Image picture = gradientPicture(10, 10);
    // An empty image in either role.
    for (auto [image, mask] :
         {std::pair{gfx::Image(), picture}, std::pair{picture, gfx::Image()}}) {
        auto composed =
            CutOutCompositor::compose(image, mask, {10, 10, {0, 0, 10, 10}, {0, 0, 10, 10}});
        ASSERT_TRUE(composed.ok());
        // Every byte of every pixel is zero: no colour and no alpha.
        for (std::uint8_t byte : composed.value().rgbaPixels())
            ASSERT_EQ(byte, 0);
    }
}

// The share is the fraction of pixels with alpha 128 or more.
TEST(CutOutCompositor, TellsHowMuchOfAPictureIsAtLeastHalfOpaque) {
    struct Case {
        const char* what;
        gfx::Image picture;
        double share;
    };
    auto alphaAt = [](int width, int height, auto alpha) {
        return makePicture(width, height, [&](int x, int y) {
            auto a = std::uint8_t(alpha(x, y));
            return gfx::Rgba8{a, a, a, a};
        });
    };
    for (const Case& c : {
             // An empty picture gives 0. 127 is just below the cut and 128 just at it. Ten of 40
             // columns give 0.25, and one pixel out of 40 × 70 gives 1/2800.
             Case{"empty", gfx::Image(), 0},
             Case{"clear", alphaAt(40, 70, [](int, int) { return 0; }), 0},
             Case{"faint", alphaAt(40, 70, [](int, int) { return 127; }), 0},
             Case{"half", alphaAt(40, 70, [](int, int) { return 128; }), 1},
             Case{"left quarter", alphaAt(40, 70, [](int x, int) { return x < 10 ? 255 : 0; }),
                  0.25},
             Case{"one pixel",
                  alphaAt(40, 70, [](int x, int y) { return x == 3 && y == 65 ? 255 : 0; }),
                  1.0 / 2800},
         })
        EXPECT_DOUBLE_EQ(CutOutCompositor::visibleShare(c.picture), c.share) << c.what;
}
