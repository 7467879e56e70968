/*
 * Exercises the Filter, Picture and Context interface directly rather than through applyFilter. It
 * covers making filters by name, parameter defaults and type checks, the missing-input case, and
 * that an output is fixed when it is made. It also covers chaining, clamping to the extent,
 * rendering to and from pixel buffers, and cropping in bottom-left coordinates. A filter takes its
 * input with setInputImage and its parameters with setValue, and gives from outputImage a Picture
 * that a Context renders to a gfx::Image or into a frame.
 */
#include "TestPictures.h"
#include "imaging/FilterKeys.h"
#include "media/PixelBuffer.h"

#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::imaging;
using namespace lumora::imaging::test;

// Like an unknown name, NONE makes no filter.
TEST(FilterApi, AnUnknownNameMakesNoFilter) {
    EXPECT_FALSE(Filter::make("CINoSuchFilter"));
    EXPECT_FALSE(Filter::make("NONE"));
}

TEST(FilterApi, ParametersStartAtTheirDefaults) {
    auto filter = Filter::make("CIPixellate");
    ASSERT_TRUE(filter);
    EXPECT_EQ(std::get<double>(*filter->value(kInputScaleKey)), 8.0);
    EXPECT_EQ(std::get<Vector>(*filter->value(kInputCenterKey)), (Vector{150, 150}));
    EXPECT_EQ(filter->parameter(kInputCenterKey)->type, ParameterType::Position);
    EXPECT_EQ(std::get<double>(*Filter::make("CICrystallize")->value(kInputRadiusKey)), 20.0);
}

// An int is accepted for a double parameter and a Vector is refused; setDefaults returns the
// intensity to 1.0.
TEST(FilterApi, RefusesUnknownKeysAndValuesOfTheWrongType) {
    auto filter = Filter::make("CISepiaTone");
    EXPECT_FALSE(filter->setValue("inputNothing", 1.0));
    EXPECT_FALSE(filter->setValue(kInputIntensityKey, Vector{1, 2}));
    EXPECT_TRUE(filter->setValue(kInputIntensityKey, 0.5));
    EXPECT_TRUE(filter->setValue(kInputIntensityKey, 1));
    filter->setDefaults();
    EXPECT_EQ(std::get<double>(*filter->value(kInputIntensityKey)), 1.0);
}

TEST(FilterApi, NoInputPictureGivesNoOutput) {
    auto filter = Filter::make("CISepiaTone");
    EXPECT_FALSE(filter->outputImage());
    filter->setInputImage(Picture::fromImage(gfx::Image()));
    EXPECT_FALSE(filter->outputImage());
}

// Intensity 0 leaves a picture unchanged, so a render that still differs from grey shows two
// things. The output kept the default intensity it was made with, and it does not need the filter
// to live on.
TEST(FilterApi, AnOutputKeepsTheValuesItWasMadeWith) {
    gfx::Image grey = flatPicture(4, 4, {128, 128, 128, 255});
    auto filter = Filter::make("CISepiaTone");
    filter->setInputImage(Picture::fromImage(grey));
    auto output = filter->outputImage();
    ASSERT_TRUE(filter->setValue(kInputIntensityKey, 0.0));
    filter.reset();
    EXPECT_NE(Context().render(*output)->pixel(0, 0), grey.pixel(0, 0));
}

// The second filter takes the first's output Picture unrendered, and two inversions must restore
// every byte.
TEST(FilterApi, FiltersChain) {
    gfx::Image picture = busyPicture();
    auto first = Filter::make("CIColorInvert");
    first->setInputImage(Picture::fromImage(picture));
    auto second = Filter::make("CIColorInvert");
    second->setInputImage(*first->outputImage());
    EXPECT_EQ(Context().render(*second->outputImage())->rgbaPixels(), picture.rgbaPixels());
}

// The render rectangle starts 5 pixels before the extent. The clamped picture repeats its edge
// there, so the first pixel equals the picture's own pixel (0, 0), while the unclamped one is
// transparent.
TEST(FilterApi, APictureClampedToItsExtentKeepsTheExtent) {
    Picture picture = Picture::fromImage(busyPicture(30, 20));
    EXPECT_FALSE(picture.isClampedToExtent());
    Picture clamped = picture.clampedToExtent();
    EXPECT_TRUE(clamped.isClampedToExtent());
    EXPECT_EQ(clamped.extent(), gfx::Rect(0, 0, 30, 20));
    auto outside = Context().render(clamped, gfx::Rect(-5, -5, 10, 10));
    ASSERT_TRUE(outside);
    EXPECT_EQ(outside->pixel(0, 0), busyPicture(30, 20).pixel(0, 0));
    EXPECT_EQ(Context().render(picture, gfx::Rect(-5, -5, 10, 10))->pixel(0, 0).a, 0);
}

// Inverts into a 16 by 8 BGRA buffer, reads the buffer back as a Picture and inverts again. An
// exact match shows the BGRA round trip loses nothing for these opaque pixels.
TEST(FilterApi, RendersIntoACompositorFrameAndBack) {
    gfx::Image picture = busyPicture(16, 8);
    auto frame = media::PixelBuffer::make(16, 8, media::PixelFormat::BGRA);
    ASSERT_TRUE(frame);
    auto filter = Filter::make("CIColorInvert");
    filter->setInputImage(Picture::fromImage(picture));
    ASSERT_TRUE(Context().render(*filter->outputImage(), *frame));
    auto back = Picture::fromPixelBuffer(*frame);
    ASSERT_TRUE(back);
    auto twice = Filter::make("CIColorInvert");
    twice->setInputImage(back.value());
    EXPECT_EQ(Context().render(*twice->outputImage())->rgbaPixels(), picture.rgbaPixels());
}

// An NV12 frame cannot be read as a Picture, and a 4 by 4 frame is too small for a 16 by 8 render,
// so both are refused.
TEST(FilterApi, RefusesFramesItCannotRead) {
    auto nv12 = media::PixelBuffer::make(16, 8, media::PixelFormat::NV12FullRange);
    EXPECT_FALSE(Picture::fromPixelBuffer(*nv12));
    auto small = media::PixelBuffer::make(4, 4, media::PixelFormat::BGRA);
    EXPECT_FALSE(Context().render(Picture::fromImage(busyPicture(16, 8)), *small));
}

// The 30 by 20 bitmap has scale 2 and orientation Right, yet the render is 30 wide with scale 1: a
// Picture uses the stored pixels and leaves out scale and orientation.
TEST(FilterApi, ThePictureIsTheStoredBitmap) {
    gfx::Image picture = busyPicture(30, 20).withScale(2, gfx::ImageOrientation::Right);
    auto rendered = Context().render(Picture::fromImage(picture));
    ASSERT_TRUE(rendered);
    EXPECT_EQ(rendered->pixelWidth(), 30);
    EXPECT_EQ(rendered->scale(), 1);
}

// The rectangle counts y from the bottom. In a 30-row picture, rows 0 to 7 from the bottom are
// rows 22 to 29 from the top, so output (0, 0) is source (5, 22) and output (9, 7) is source (14,
// 29). The cropped extent starts at the origin.
TEST(FilterApi, CropCutsARectangleCountedFromTheBottomLeft) {
    gfx::Image picture = busyPicture(40, 30);
    auto filter = Filter::make("CICrop");
    ASSERT_TRUE(filter);
    filter->setInputImage(Picture::fromImage(picture));
    ASSERT_TRUE(filter->setValue(kInputRectangleKey, Vector(gfx::Rect(5, 0, 10, 8))));
    auto output = filter->outputImage();
    ASSERT_TRUE(output);
    EXPECT_EQ(output->extent(), gfx::Rect(0, 0, 10, 8));
    auto image = Context().render(*output);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixel(0, 0), picture.pixel(5, 22));
    EXPECT_EQ(image->pixel(9, 7), picture.pixel(14, 29));
    // A blurred picture cut back to its extent keeps its size.
    auto blur = Filter::make("CIGaussianBlur");
    blur->setInputImage(Picture::fromImage(picture));
    filter->setInputImage(*blur->outputImage());
    // A blur's output reaches past the picture, so cropping to the original extent must give
    // exactly 40 by 30 again.
    ASSERT_TRUE(filter->setValue(kInputRectangleKey, Vector(Picture::fromImage(picture).extent())));
    EXPECT_EQ(filter->outputImage()->extent(), gfx::Rect(0, 0, 40, 30));
    // A rectangle wholly outside the picture leaves nothing, and outputImage then gives no
    // Picture.
    ASSERT_TRUE(filter->setValue(kInputRectangleKey, Vector(gfx::Rect(100, 100, 5, 5))));
    EXPECT_FALSE(filter->outputImage());
}
