/*
 * Checks filters whose results can be stated exactly or nearly so, by rendering small pictures
 * through applyFilter and comparing pixels. It covers round trips (inverting twice, a colour cube
 * swap), neutral parameter sets that must leave the picture unchanged, single-pixel mappings on
 * flat pictures, and relations between presets such as grey output or a warmer or cooler tint.
 * Every case builds its own filter and context through the shared helpers, so no state passes
 * between tests.
 */
#include "TestPictures.h"
#include "imaging/FilterKeys.h"

#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::imaging;
using namespace lumora::imaging::test;

// Inversion maps each colour channel v to 255 - v, so two passes must give back every byte of the
// original, with no rounding allowed.
TEST(ExactFilters, ColorInvertTwiceIsTheIdentity) {
    gfx::Image picture = busyPicture();
    gfx::Image twice = applyFilter("CIColorInvert", applyFilter("CIColorInvert", picture));
    EXPECT_EQ(twice.rgbaPixels(), picture.rgbaPixels());
}

// One neutral setting. why is printed on failure, filter is the name passed to Filter::make, and
// values are set over the defaults; an empty list means the defaults only.
struct IdentityCase {
    const char* why;
    const char* filter;
    std::vector<std::pair<std::string, ParameterValue>> values;
};

class IdentityFilters : public testing::TestWithParam<IdentityCase> {};

// applyFilter gives an empty image when make fails, a value is refused or the render fails. The
// emptiness check stops the pixel comparison from passing or failing for the wrong reason.
TEST_P(IdentityFilters, LeaveThePictureUnchanged) {
    gfx::Image picture = busyPicture();
    gfx::Image output = applyFilter(GetParam().filter, picture, GetParam().values);
    ASSERT_FALSE(output.isEmpty());
    EXPECT_EQ(output.rgbaPixels(), picture.rgbaPixels()) << GetParam().why;
}

// The two temperature cases check both the defaults and an explicit neutral equal to the target,
// and each must change nothing.
INSTANTIATE_TEST_SUITE_P(
    AtNeutralValues, IdentityFilters,
    testing::Values(IdentityCase{"vignette at its defaults", "CIVignette", {}},
                    IdentityCase{"colour cube at its defaults", "CIColorCube", {}},
                    IdentityCase{"temperature at its defaults", "CITemperatureAndTint", {}},
                    IdentityCase{"temperature with neutral equal to target",
                                 "CITemperatureAndTint",
                                 {{kInputNeutralKey, Vector{6500, 0}},
                                  {kInputTargetNeutralKey, Vector{6500, 0}}}},
                    IdentityCase{"colour controls at their defaults", "CIColorControls", {}},
                    IdentityCase{"hue rotation by nothing", "CIHueAdjust", {}},
                    IdentityCase{"lighten without a background", "CILightenBlendMode", {}},
                    IdentityCase{"blur of radius 0", "CIGaussianBlur", {{kInputRadiusKey, 0.0}}},
                    IdentityCase{
                        "sepia of intensity 0", "CISepiaTone", {{kInputIntensityKey, 0.0}}}));

// in and expected are straight, not premultiplied, colours. tolerance bounds each colour channel,
// while alpha must match exactly.
struct PixelCase {
    const char* filter;
    gfx::Rgba8 in;
    gfx::Rgba8 expected;
    int tolerance;
};

class PixelFilters : public testing::TestWithParam<PixelCase> {};

// A flat 8 by 8 picture makes every pixel alike, so the centre pixel (4, 4) stands for the whole
// output and no edge handling can affect it.
TEST_P(PixelFilters, MapAPixelAsDefined) {
    const PixelCase& c = GetParam();
    gfx::Image output = applyFilter(c.filter, flatPicture(8, 8, c.in));
    ASSERT_FALSE(output.isEmpty());
    // Unpremultiplying lets the expected colours be written straight even when a filter such as
    // CIMaskToAlpha lowers alpha.
    gfx::Rgba8 p = straightPixel(output, 4, 4);
    EXPECT_NEAR(p.r, c.expected.r, c.tolerance) << c.filter;
    EXPECT_NEAR(p.g, c.expected.g, c.tolerance) << c.filter;
    EXPECT_NEAR(p.b, c.expected.b, c.tolerance) << c.filter;
    EXPECT_EQ(p.a, c.expected.a) << c.filter;
}

// The sRGB case follows the standard curve: 128/255 ≈ 0.502 gives ((0.502 + 0.055) / 1.055)^2.4 ≈
// 0.216, and 0.216 × 255 ≈ 55, while 0 and 255 stay fixed. Maximum and minimum component spread
// 200 or 10 from (10, 200, 30) to all channels. Mask to alpha keeps white opaque and makes black
// fully transparent.
INSTANTIATE_TEST_SUITE_P(
    OnePixel, PixelFilters,
    testing::Values(
        PixelCase{"CIColorInvert", {10, 200, 30, 255}, {245, 55, 225, 255}, 0},
        // Sepia of grey is warm: red over green over blue.
        PixelCase{"CISepiaTone", {128, 128, 128, 255}, {173, 154, 120, 255}, 1},
        PixelCase{"CISepiaTone", {0, 0, 0, 255}, {0, 0, 0, 255}, 0},
        // Monochrome of mid grey is the colour; black and white stay.
        PixelCase{"CIColorMonochrome", {128, 128, 128, 255}, {153, 115, 77, 255}, 2},
        PixelCase{"CIColorMonochrome", {0, 0, 0, 255}, {0, 0, 0, 255}, 0},
        PixelCase{"CIColorMonochrome", {255, 255, 255, 255}, {255, 255, 255, 255}, 0},
        PixelCase{"CIMaximumComponent", {10, 200, 30, 255}, {200, 200, 200, 255}, 0},
        PixelCase{"CIMinimumComponent", {10, 200, 30, 255}, {10, 10, 10, 255}, 0},
        PixelCase{"CISRGBToneCurveToLinear", {128, 128, 128, 255}, {55, 55, 55, 255}, 0},
        PixelCase{"CISRGBToneCurveToLinear", {255, 0, 255, 255}, {255, 0, 255, 255}, 0},
        PixelCase{"CIFalseColor", {0, 0, 0, 255}, {77, 0, 0, 255}, 0},
        PixelCase{"CIFalseColor", {255, 255, 255, 255}, {255, 230, 204, 255}, 0},
        PixelCase{"CIMaskToAlpha", {255, 255, 255, 255}, {255, 255, 255, 255}, 0},
        PixelCase{"CIMaskToAlpha", {0, 0, 0, 255}, {0, 0, 0, 0}, 0},
        PixelCase{"CIPhotoEffectTonal", {128, 128, 128, 255}, {128, 128, 128, 255}, 1}));

// Only every seventh row and fifth column are sampled, and all three presets must give equal r, g
// and b at every sample.
TEST(ExactFilters, TheBlackAndWhitePresetsGiveGrey) {
    for (const char* name : {"CIPhotoEffectMono", "CIPhotoEffectTonal", "CIPhotoEffectNoir"}) {
        gfx::Image output = applyFilter(name, busyPicture());
        for (int y = 0; y < output.pixelHeight(); y += 7)
            for (int x = 0; x < output.pixelWidth(); x += 5) {
                auto p = output.pixel(x, y);
                ASSERT_TRUE(p.r == p.g && p.g == p.b) << name << " at " << x << "," << y;
            }
    }
}

// The variance of the red channel stands for contrast here.
TEST(ExactFilters, NoirHasMoreContrastThanMono) {
    gfx::Image picture = busyPicture();
    EXPECT_GT(channelStats(applyFilter("CIPhotoEffectNoir", picture), 0).variance,
              channelStats(applyFilter("CIPhotoEffectMono", picture), 0).variance);
}

// A flat mid grey has no tint, so any imbalance between red and blue in the sampled corner comes
// from the preset.
TEST(ExactFilters, TransferIsWarmerAndProcessCoolerThanTheInput) {
    gfx::Image grey = flatPicture(8, 8, {128, 128, 128, 255});
    auto warm = straightPixel(applyFilter("CIPhotoEffectTransfer", grey), 0, 0);
    auto cool = straightPixel(applyFilter("CIPhotoEffectProcess", grey), 0, 0);
    EXPECT_GT(warm.r, warm.b);
    EXPECT_LT(cool.r, cool.b);
}

// Black lifted above 20 in red shows the fade raises the darkest tones.
TEST(ExactFilters, FadeLiftsTheBlacks) {
    auto p =
        straightPixel(applyFilter("CIPhotoEffectFade", flatPicture(8, 8, {0, 0, 0, 255})), 0, 0);
    EXPECT_GT(p.r, 20);
}

TEST(ExactFilters, SpotColorReplacesAColorNearItsCenter) {
    // The third default centre colour, close enough to be replaced.
    gfx::Image picture = flatPicture(8, 8, {235, 116, 85, 255});
    auto p = straightPixel(applyFilter("CISpotColor", picture), 0, 0);
    EXPECT_NEAR(p.r, 232, 3);
    EXPECT_NEAR(p.g, 192, 3);
    EXPECT_NEAR(p.b, 155, 3);
}

// Entries are written with red varying fastest, then green, then blue, and each stores (b, g, r,
// 1), so the corner for input (r, g, b) outputs (b, g, r). With two points per axis the table is
// linear between its corners, and (200, 100, 20) maps exactly to (20, 100, 200).
TEST(ExactFilters, AColorCubeMapsThroughItsTable) {
    // A two-point cube that swaps red and blue.
    FloatData swap;
    for (int b = 0; b < 2; ++b)
        for (int g = 0; g < 2; ++g)
            for (int r = 0; r < 2; ++r)
                swap.insert(swap.end(), {float(b), float(g), float(r), 1.0f});
    gfx::Image output = applyFilter("CIColorCube", flatPicture(4, 4, {200, 100, 20, 255}),
                                    {{"inputCubeData", swap}});
    auto p = straightPixel(output, 0, 0);
    EXPECT_EQ(p.r, 20);
    EXPECT_EQ(p.g, 100);
    EXPECT_EQ(p.b, 200);
}
