#include "vision/PersonSegmentation.h"

#include "gfx/Image.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace lumora;
using vision::PersonSegmentation;

namespace {

struct Box {
    const char* what;
    int x, y, width, height;
};

// Mean lightness of the mask over a box, 0 (dark) to 1 (light).
double meanOver(const gfx::Image& mask, const Box& box) {
    double sum = 0;
    for (int y = box.y; y < box.y + box.height; ++y)
        for (int x = box.x; x < box.x + box.width; ++x)
            sum += mask.pixel(x, y).r / 255.0;
    return sum / (double(box.width) * box.height);
}

gfx::Image astronaut() {
    auto picture = gfx::Image::named("model");
    EXPECT_TRUE(picture.has_value()) << "the built resources hold the picture \"model\"";
    return picture.value_or(gfx::Image());
}

} // namespace

// Boxes on the 512 x 512 astronaut photo.
const Box personBoxes[] = {{"face", 185, 70, 80, 80}, {"suit", 60, 290, 180, 150}};
const Box backgroundBoxes[] = {{"flag", 0, 20, 50, 180}, {"shuttle", 385, 30, 60, 200}};

TEST(PersonSegmentation, MaskIsLightOnThePersonAndDarkBehind) {
    gfx::Image picture = astronaut();
    ASSERT_FALSE(picture.isEmpty());
    auto mask = PersonSegmentation().segmentPersonMask(picture);
    ASSERT_TRUE(mask.ok()) << mask.error().description();
    for (const Box& box : personBoxes)
        EXPECT_GE(meanOver(mask.value(), box), 0.95) << box.what;
    for (const Box& box : backgroundBoxes)
        EXPECT_LE(meanOver(mask.value(), box), 0.05) << box.what;
}

TEST(PersonSegmentation, MaskHasThePicturesPixelSizeAtScaleOne) {
    gfx::Image picture = astronaut();
    ASSERT_FALSE(picture.isEmpty());
    // A picture at scale 2 that is not square: the mask follows its pixels.
    std::vector<std::uint8_t> rgba;
    const int width = 300, height = 200;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            gfx::Rgba8 p = picture.pixel(x + 100, y + 50);
            rgba.insert(rgba.end(), {p.r, p.g, p.b, p.a});
        }
    auto mask =
        PersonSegmentation().segmentPersonMask(gfx::Image::fromPixels(width, height, rgba, 2));
    ASSERT_TRUE(mask.ok()) << mask.error().description();
    EXPECT_EQ(mask.value().pixelWidth(), width);
    EXPECT_EQ(mask.value().pixelHeight(), height);
    EXPECT_EQ(mask.value().scale(), 1);
    gfx::Rgba8 corner = mask.value().pixel(0, 0);
    EXPECT_EQ(corner.a, 255);
    EXPECT_EQ(corner.r, corner.g);
    EXPECT_EQ(corner.g, corner.b);
}

TEST(PersonSegmentation, PictureWithoutAPersonGivesAMaskNotAFailure) {
    // The model looks for foreground, so only the absence of a crash and of an
    // error is certain for a plain picture; a flat one has no foreground.
    std::vector<std::uint8_t> grey(64 * 48 * 4, 128);
    auto mask = PersonSegmentation().segmentPersonMask(gfx::Image::fromPixels(64, 48, grey));
    ASSERT_TRUE(mask.ok()) << mask.error().description();
    EXPECT_EQ(mask.value().pixelWidth(), 64);
    EXPECT_EQ(mask.value().pixelHeight(), 48);
}

TEST(PersonSegmentation, EmptyPictureIsAnError) {
    auto mask = PersonSegmentation().segmentPersonMask(gfx::Image());
    EXPECT_FALSE(mask.ok());
}

TEST(PersonSegmentation, TheMasksEdgeLiesOnThePhotosOwnEdges) {
    gfx::Image picture = astronaut();
    ASSERT_FALSE(picture.isEmpty());
    auto mask = PersonSegmentation().segmentPersonMask(picture);
    ASSERT_TRUE(mask.ok()) << mask.error().description();
    // The network's grid stretched over the photo leaves a band of grey
    // around the person: one pixel in twenty on this photo. Refined along
    // the photo's edges, the band is as narrow as the photo's edges.
    long undecided = 0;
    for (int y = 0; y < mask.value().pixelHeight(); ++y)
        for (int x = 0; x < mask.value().pixelWidth(); ++x) {
            int level = mask.value().pixel(x, y).r;
            undecided += level > 25 && level < 230;
        }
    double share = double(undecided) / (double(picture.pixelWidth()) * picture.pixelHeight());
    EXPECT_LT(share, 0.035);
}
