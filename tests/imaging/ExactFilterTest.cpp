#include "TestPictures.h"

#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::imaging;
using namespace lumora::imaging::test;

TEST(ExactFilters, ColorInvertTwiceIsTheIdentity) {
    gfx::Image picture = busyPicture();
    gfx::Image twice = applyFilter("CIColorInvert", applyFilter("CIColorInvert", picture));
    EXPECT_EQ(twice.rgbaPixels(), picture.rgbaPixels());
}
