#include "imaging/HueFilter.h"

#include "TestPictures.h"

#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::imaging::test;

// Hues turn by degrees: a whole turn changes nothing, a third of one takes
// red towards green and two thirds towards blue; the picture keeps its
// size, scale and orientation.
TEST(HueFilter, TurnsHuesByDegreesAndKeepsThePicturesLook) {
    gfx::Image red =
        flatPicture(8, 6, {220, 30, 30, 255}).withScale(2, gfx::ImageOrientation::Right);
    for (float hue : {0.0f, 120.0f, 240.0f, 360.0f}) {
        SCOPED_TRACE(hue);
        auto turned = imaging::HueFilter(hue).apply({red});
        ASSERT_TRUE(turned);
        EXPECT_EQ(turned->pixelWidth(), 8);
        EXPECT_EQ(turned->scale(), 2);
        EXPECT_EQ(turned->orientation(), gfx::ImageOrientation::Right);
        gfx::Rgba8 pixel = straightPixel(*turned, 3, 3);
        int strongest = pixel.r >= pixel.g && pixel.r >= pixel.b ? 0 : pixel.g >= pixel.b ? 1 : 2;
        EXPECT_EQ(strongest, int(hue / 120) % 3);
        if (int(hue) % 360 == 0) {
            EXPECT_NEAR(pixel.r, 220, 2);
            EXPECT_NEAR(pixel.g, 30, 2);
        }
    }
}

TEST(HueFilter, AnEmptyListOrPictureGivesNothing) {
    EXPECT_FALSE(imaging::HueFilter(90).apply({}));
    EXPECT_FALSE(imaging::HueFilter(90).apply({gfx::Image()}));
}
