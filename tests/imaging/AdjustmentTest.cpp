/*
 * Checks filter parameters and filter effects. A parameterised suite compares each slider's
 * minimum, maximum and default with fixed values, and the remaining tests run one filter on a flat
 * or busy test picture. Results are judged by single straight pixels or by the variance of channel
 * 0, usually across several settings to check direction and ordering.
 */
#include "TestPictures.h"
#include "imaging/FilterKeys.h"

#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::imaging;
using namespace lumora::imaging::test;

struct RangeCase {
    const char* filter;
    const char* key;
    double minimum, maximum, defaultValue;
};

class AdjustmentRanges : public testing::TestWithParam<RangeCase> {};

// Uses exact comparison because the expected bounds are literals. std::get throws if a default is
// not held as a double.
TEST_P(AdjustmentRanges, HoldTheirDefaultAndRange) {
    const RangeCase& c = GetParam();
    auto filter = Filter::make(c.filter);
    ASSERT_TRUE(filter) << c.filter;
    const FilterParameter* parameter = filter->parameter(c.key);
    ASSERT_TRUE(parameter) << c.key;
    EXPECT_EQ(parameter->minimum, c.minimum) << c.key;
    EXPECT_EQ(parameter->maximum, c.maximum) << c.key;
    EXPECT_EQ(std::get<double>(parameter->defaultValue), c.defaultValue) << c.key;
}

INSTANTIATE_TEST_SUITE_P(
    Sliders, AdjustmentRanges,
    testing::Values(RangeCase{"CIColorControls", kInputSaturationKey, 0, 2, 1},
                    RangeCase{"CIColorControls", kInputBrightnessKey, -1, 1, 0},
                    RangeCase{"CIColorControls", kInputContrastKey, 0.25, 4, 1},
                    RangeCase{"CIUnsharpMask", kInputRadiusKey, 0, 100, 2.5},
                    RangeCase{"CIUnsharpMask", kInputIntensityKey, 0, 1, 0.5},
                    RangeCase{"CIVignette", kInputIntensityKey, -1, 1, 0},
                    RangeCase{"CIVignette", kInputRadiusKey, 0, 2, 1},
                    RangeCase{"CIGaussianBlur", kInputRadiusKey, 0, 100, 10}));

namespace {

// Without a picture argument, the busy test picture is filtered.
gfx::Image adjusted(const char* name, std::vector<std::pair<std::string, ParameterValue>> values,
                    const gfx::Image& picture = busyPicture()) {
    return applyFilter(name, picture, values);
}

} // namespace

TEST(Adjustments, BrightnessAddsItsValue) {
    gfx::Image dark = flatPicture(4, 4, {40, 40, 40, 255});
    for (double value : {0.0, 0.2, 0.4, 0.8}) {
        auto p =
            straightPixel(adjusted("CIColorControls", {{kInputBrightnessKey, value}}, dark), 0, 0);
        // Brightness adds value × 255 to each channel, so 0.2 turns 40 into 91, within 1.
        EXPECT_NEAR(p.r, 40 + value * 255, 1) << value;
    }
}

TEST(Adjustments, LowerContrastNarrowsTheSpread) {
    gfx::Image picture = busyPicture();
    double before = channelStats(picture, 0).variance;
    double previous = 0;
    for (double value : {0.3, 0.6, 1.0}) {
        double spread =
            channelStats(adjusted("CIColorControls", {{kInputContrastKey, value}}), 0).variance;
        EXPECT_GT(spread, previous);
        // Variance scales with the square of the contrast factor. At 0.6, the spread may reach
        // 0.36 × before, plus 5% and 1 of slack, and it must still rise with each step.
        EXPECT_LE(spread, before * value * value * 1.05 + 1);
        previous = spread;
    }
}

TEST(Adjustments, SaturationZeroIsGreyAndLowerSaturationIsCloserToGrey) {
    gfx::Image color = flatPicture(4, 4, {200, 60, 30, 255});
    auto grey =
        straightPixel(adjusted("CIColorControls", {{kInputSaturationKey, 0.0}}, color), 0, 0);
    EXPECT_EQ(grey.r, grey.g);
    EXPECT_EQ(grey.g, grey.b);
    auto low =
        straightPixel(adjusted("CIColorControls", {{kInputSaturationKey, 0.3}}, color), 0, 0);
    // Red stays above blue, but by less than the original gap of 170.
    EXPECT_LT(low.r - low.b, 200 - 30);
    EXPECT_GT(low.r - low.b, 0);
}

TEST(Adjustments, AHigherNeutralTemperatureWarmsThePicture) {
    gfx::Image grey = flatPicture(4, 4, {128, 128, 128, 255});
    int previous = 0;
    for (double value : {1000.0, 8000.0, 16000.0}) {
        // The neutral is raised by each value while the target stays at 6500, and r − b must grow
        // with every step from above 0.
        auto p = straightPixel(adjusted("CITemperatureAndTint",
                                        {{kInputNeutralKey, Vector{6500 + value, 0}},
                                         {kInputTargetNeutralKey, Vector{6500, 0}}},
                                        grey),
                               0, 0);
        EXPECT_GT(p.r - p.b, previous) << value;
        previous = p.r - p.b;
    }
}

TEST(Adjustments, ANegativeVignetteBrightensTheEdges) {
    gfx::Image grey = flatPicture(64, 64, {100, 100, 100, 255});
    for (double radius : {1.0, 3.0, 6.0}) {
        gfx::Image output =
            adjusted("CIVignette", {{kInputIntensityKey, -5.0}, {kInputRadiusKey, radius}}, grey);
        // The centre stays within 4 of 100 while the corner rises, for each radius tried.
        EXPECT_NEAR(output.pixel(32, 32).r, 100, 4);
        EXPECT_GT(output.pixel(0, 0).r, 100) << radius;
    }
}

TEST(Adjustments, UnsharpMaskWithIntensityZeroChangesNothing) {
    gfx::Image picture = busyPicture();
    gfx::Image output =
        adjusted("CIUnsharpMask", {{kInputRadiusKey, 7.0}, {kInputIntensityKey, 0.0}});
    // Intensity zero must give byte-identical pixels.
    EXPECT_EQ(output.rgbaPixels(), picture.rgbaPixels());
    gfx::Image sharper =
        adjusted("CIUnsharpMask", {{kInputRadiusKey, 7.0}, {kInputIntensityKey, 1.0}});
    // Full intensity with the same radius must raise the variance of channel 0 above the input's.
    EXPECT_GT(channelStats(sharper, 0).variance, channelStats(picture, 0).variance);
}

TEST(Adjustments, HueRotationKeepsGreyAndTurnsRedTowardsGreen) {
    gfx::Image grey = flatPicture(4, 4, {128, 128, 128, 255});
    // Equal channels have no hue, so turning must leave grey unchanged within 1.
    auto g = straightPixel(adjusted("CIHueAdjust", {{kInputAngleKey, 1.0}}, grey), 0, 0);
    EXPECT_NEAR(g.r, 128, 1);
    EXPECT_NEAR(g.b, 128, 1);
    gfx::Image red = flatPicture(4, 4, {200, 40, 40, 255});
    auto turned = straightPixel(adjusted("CIHueAdjust", {{kInputAngleKey, 2.0}}, red), 0, 0);
    EXPECT_GT(turned.g, turned.r);
}
