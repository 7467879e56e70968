/*
 * Checks the neighbourhood and stylizing filters by properties rather than exact pixels: block
 * grids, edge brightness, changes in variance and mean, counts of distinct colours, halftone grey
 * levels and positions given in bottom-left coordinates. Two local helpers support these checks:
 * one computes a non-negative remainder for grid offsets, the other collects the set of colours in
 * an image.
 */
#include "TestPictures.h"
#include "imaging/FilterKeys.h"

#include <gtest/gtest.h>
#include <set>

using namespace lumora;
using namespace lumora::imaging;
using namespace lumora::imaging::test;

namespace {

// Gives a remainder in [0, m) for positive m: floorMod(-86, 8) is -6 + 8 = 2, where % alone gives
// -6.
int floorMod(int a, int m) {
    return ((a % m) + m) % m;
}

// Packs r, g and b into one 24-bit key and ignores alpha, so pure black packs to 0.
std::set<std::uint32_t> distinctColors(const gfx::Image& image) {
    std::set<std::uint32_t> colors;
    for (int y = 0; y < image.pixelHeight(); ++y)
        for (int x = 0; x < image.pixelWidth(); ++x) {
            auto p = image.pixel(x, y);
            colors.insert(std::uint32_t(p.r) << 16 | std::uint32_t(p.g) << 8 | p.b);
        }
    return colors;
}

} // namespace

// The grid offsets work out as 150 % 8 = 6 for x and floorMod(64 - 150, 8) = floorMod(-86, 8) = 2
// for y, so blocks start at x = 6, 14, … and y = 2, 10, … from the top.
TEST(StylizeFilters, PixellateLeavesFlatEightPixelBlocksOnAGridThroughItsCenter) {
    gfx::Image picture = busyPicture(96, 64);
    gfx::Image output = applyFilter("CIPixellate", picture);
    ASSERT_EQ(output.pixelWidth(), 96);
    // The centre (150, 150) counts from the bottom left: grid lines fall at
    // x = 150 and at y = 64 - 150 from the top, every 8 pixels.
    int offsetX = floorMod(150, 8), offsetY = floorMod(64 - 150, 8);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x) {
            // The block holding x = 3 begins at blockX = 3 - floorMod(-3, 8) = 3 - 5 = -2, before
            // the picture. The corner is then clamped to 0, the block's first visible pixel.
            int blockX = x - floorMod(x - offsetX, 8), blockY = y - floorMod(y - offsetY, 8);
            auto corner = output.pixel(std::max(blockX, 0), std::max(blockY, 0));
            ASSERT_EQ(output.pixel(x, y), corner) << x << "," << y;
        }
    // Flat blocks alone would also hold for an unchanged picture, so the output must differ as
    // well.
    EXPECT_NE(output.rgbaPixels(), picture.rgbaPixels());
}

// A flat picture has no gradient, so its mean red stays below 1. Across the step at x = 16 the red
// is bright, while column 4, far from the step, stays dark.
TEST(StylizeFilters, EdgesAreDarkOnFlatAreasAndLightOnEdges) {
    gfx::Image flat = applyFilter("CIEdges", flatPicture(32, 32, {180, 90, 40, 255}));
    EXPECT_LT(channelStats(flat, 0).mean, 1.0);
    gfx::Image step = makePicture(32, 32, [](int x, int) {
        return x < 16 ? gfx::Rgba8{0, 0, 0, 255} : gfx::Rgba8{200, 200, 200, 255};
    });
    gfx::Image edges = applyFilter("CIEdges", step);
    EXPECT_GT(straightPixel(edges, 16, 16).r, 100);
    EXPECT_LT(straightPixel(edges, 4, 16).r, 5);
}

// Uses the blue channel, which carries the busy picture's stripes.
TEST(StylizeFilters, BlursLowerTheVariance) {
    gfx::Image picture = busyPicture();
    for (const char* name : {"CIGaussianBlur", "CIDepthOfField"}) {
        gfx::Image output = applyFilter(name, picture);
        EXPECT_LT(channelStats(output, 2).variance, channelStats(picture, 2).variance) << name;
    }
}

TEST(StylizeFilters, SharpeningRaisesTheVariance) {
    gfx::Image picture = busyPicture();
    for (const char* name : {"CISharpenLuminance", "CIUnsharpMask"}) {
        gfx::Image output = applyFilter(name, picture);
        EXPECT_GT(channelStats(output, 2).variance, channelStats(picture, 2).variance) << name;
    }
}

// Clamping repeats the edge, so the corner blurs only with its own colour and stays at 200 grey.
// Without clamping, transparent surroundings mix in and lower the corner's alpha.
TEST(StylizeFilters, ABlurredClampedPictureKeepsItsEdgesAndAnUnclampedOneFades) {
    gfx::Image flat = flatPicture(40, 40, {200, 200, 200, 255});
    auto filter = Filter::make("CIGaussianBlur");
    filter->setInputImage(Picture::fromImage(flat).clampedToExtent());
    auto clamped = Context().render(*filter->outputImage());
    filter->setInputImage(Picture::fromImage(flat));
    auto unclamped = Context().render(*filter->outputImage());
    ASSERT_TRUE(clamped && unclamped);
    EXPECT_EQ(clamped->pixel(0, 0), flat.pixel(0, 0));
    EXPECT_LT(unclamped->pixel(0, 0).a, 200);
}

TEST(StylizeFilters, BloomBrightens) {
    gfx::Image picture = busyPicture();
    EXPECT_GT(channelStats(applyFilter("CIBloom", picture), 0).mean, channelStats(picture, 0).mean);
}

// Each cell filter must leave fewer than a quarter as many distinct colours as the source has.
TEST(StylizeFilters, CellFiltersMakeFewFlatCells) {
    gfx::Image picture = busyPicture(120, 80);
    size_t before = distinctColors(picture).size();
    for (const char* name : {"CICrystallize", "CIPointillize", "CIComicEffect"}) {
        size_t after = distinctColors(applyFilter(name, picture)).size();
        EXPECT_LT(after * 4, before) << name;
    }
}

// Key 0 is pure black, whatever its alpha.
TEST(StylizeFilters, ComicEffectInksItsOutlines) {
    gfx::Image output = applyFilter("CIComicEffect", busyPicture(120, 80));
    EXPECT_TRUE(distinctColors(output).contains(0));
}

// Each screen must be grey everywhere and more than half its pixels near black (below 40) or near
// white (above 215). Flat dark and light inputs must then differ by more than 60 in mean red.
TEST(StylizeFilters, HalftoneScreensAreBlackAndWhite) {
    gfx::Image picture = busyPicture();
    for (const char* name : {"CIDotScreen", "CICircularScreen", "CIHatchedScreen"}) {
        gfx::Image output = applyFilter(name, picture);
        int extreme = 0, total = 0;
        for (int y = 0; y < output.pixelHeight(); ++y)
            for (int x = 0; x < output.pixelWidth(); ++x, ++total) {
                auto p = output.pixel(x, y);
                ASSERT_TRUE(p.r == p.g && p.g == p.b) << name;
                extreme += p.r < 40 || p.r > 215;
            }
        EXPECT_GT(extreme * 2, total) << name;
        // Darker areas are darker on average.
        gfx::Image dark = applyFilter(name, flatPicture(48, 48, {50, 50, 50, 255}));
        gfx::Image light = applyFilter(name, flatPicture(48, 48, {210, 210, 210, 255}));
        EXPECT_LT(channelStats(dark, 0).mean + 60, channelStats(light, 0).mean) << name;
    }
}

// The centre (10, 10) counts from the bottom, so it is row 64 - 10 = 54 from the top and stays
// white. The top-down point (10, 10) is 44 pixels away, well beyond radius 8, and turns black.
TEST(StylizeFilters, VignetteEffectCenterCountsFromTheBottomLeft) {
    gfx::Image white = flatPicture(64, 64, {255, 255, 255, 255});
    gfx::Image output = applyFilter("CIVignetteEffect", white,
                                    {{kInputCenterKey, Vector{10, 10}}, {kInputRadiusKey, 8.0}});
    EXPECT_EQ(straightPixel(output, 10, 64 - 10).r, 255);
    EXPECT_EQ(output.pixel(10, 10).r, 0);
}

// At intensity 1 the centre keeps full white while the corner pixel drops below 200.
TEST(StylizeFilters, VignetteDarkensTheCornersOnly) {
    gfx::Image white = flatPicture(64, 64, {255, 255, 255, 255});
    gfx::Image output = applyFilter("CIVignette", white, {{kInputIntensityKey, 1.0}});
    EXPECT_EQ(output.pixel(32, 32).r, 255);
    EXPECT_LT(output.pixel(0, 0).r, 200);
}

// The default map must move something, while a flat mid-grey map at scale 1 must leave the sampled
// pixel (40, 30) as it was.
TEST(StylizeFilters, DisplacementMovesPixelsByItsMap) {
    gfx::Image picture = busyPicture();
    gfx::Image output = applyFilter("CIDisplacementDistortion", picture);
    EXPECT_NE(output.rgbaPixels(), picture.rgbaPixels());
    // A map of mid grey moves nothing.
    gfx::Image still = applyFilter(
        "CIDisplacementDistortion", picture,
        {{"inputDisplacementImage", Picture::fromImage(flatPicture(8, 8, {128, 128, 128, 255}))},
         {kInputScaleKey, 1.0}});
    EXPECT_EQ(still.pixel(40, 30), picture.pixel(40, 30));
}

// Lighten keeps the larger value of each channel: (10, 200, 10) and (100, 20, 100) give (100, 200,
// 100).
TEST(StylizeFilters, LightenKeepsTheLighterOfTwoPictures) {
    gfx::Image dark = flatPicture(8, 8, {10, 200, 10, 255});
    gfx::Image light = flatPicture(8, 8, {100, 20, 100, 255});
    gfx::Image output = applyFilter("CILightenBlendMode", dark,
                                    {{kInputBackgroundImageKey, Picture::fromImage(light)}});
    EXPECT_EQ(straightPixel(output, 3, 3), (gfx::Rgba8{100, 200, 100, 255}));
}
