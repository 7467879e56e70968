/*
 * Runs every filter of the strip list over busy pictures and checks three things. Each filter must
 * render at the input's size, and concurrent requests with their own filters must match a single
 * render exactly. Renders with different thread counts must agree within one level. Each request
 * makes its own Filter and Context, and none is shared across threads.
 */
#include "TestPictures.h"

#include <future>
#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::imaging;
using namespace lumora::imaging::test;

namespace {

// The filter strip's rows after "NONE", repeats included.
const std::vector<std::string> stripFilters = {
    "CIColorInvert",
    "CIBloom",
    "CIEdges",
    "CIGaussianBlur",
    "CIComicEffect",
    "CICrystallize",
    "CIPixellate",
    "CICircularScreen",
    "CIDotScreen",
    "CIHatchedScreen",
    "CISharpenLuminance",
    "CIPointillize",
    "CISpotColor",
    "CIColorCube",
    "CIVignette",
    "CIVignetteEffect",
    "CIMaskToAlpha",
    "CILightenBlendMode",
    "CIPhotoEffectTransfer",
    "CIPhotoEffectProcess",
    "CIPhotoEffectTransfer",
    "CISRGBToneCurveToLinear",
    "CISharpenLuminance",
    "CIPhotoEffectFade",
    "CIDisplacementDistortion",
    "CIDepthOfField",
    "CIPhotoEffectInstant",
    "CIMaximumComponent",
    "CIPhotoEffectMono",
    "CIPhotoEffectTonal",
    "CIColorMonochrome",
    "CIFalseColor",
    "CISpotColor",
    "CISepiaTone",
    "CIMinimumComponent",
    "CIPhotoEffectNoir",
};

} // namespace

TEST(FilterNames, EveryStripFilterRendersAPictureOfTheInputsExtent) {
    // Catches edits to the list: 36 rows, repeats included.
    ASSERT_EQ(stripFilters.size(), 36u);
    gfx::Image picture = busyPicture(75, 41);
    for (const auto& name : stripFilters) {
        auto filter = Filter::make(name);
        ASSERT_TRUE(filter) << name;
        // Each filter gets the picture clamped to its extent, and the output must still have
        // exactly the input's 75 by 41 extent.
        filter->setInputImage(Picture::fromImage(picture).clampedToExtent());
        auto output = filter->outputImage();
        ASSERT_TRUE(output) << name;
        EXPECT_EQ(output->extent(), gfx::Rect(0, 0, 75, 41)) << name;
        auto image = Context().render(*output);
        ASSERT_TRUE(image) << name;
        EXPECT_EQ(image->pixelWidth(), 75) << name;
        EXPECT_EQ(image->pixelHeight(), 41) << name;
    }
}

TEST(FilterNames, ConcurrentRequestsWithTheirOwnFiltersGiveTheSamePicture) {
    gfx::Image picture = busyPicture(64, 48);
    for (const char* name : {"CICrystallize", "CIGaussianBlur", "CIComicEffect", "CISepiaTone"}) {
        // The single-threaded result is the reference. Six tasks then run the same filter at once,
        // each through applyFilter with its own filter and context, and each must match every
        // byte.
        auto expected = applyFilter(name, picture).rgbaPixels();
        std::vector<std::future<std::vector<std::uint8_t>>> requests;
        for (int i = 0; i < 6; ++i)
            requests.push_back(std::async(std::launch::async,
                                          [&] { return applyFilter(name, picture).rgbaPixels(); }));
        for (auto& request : requests)
            EXPECT_EQ(request.get(), expected) << name;
    }
}

// Within one level: OpenCV may round a band's rows differently from a whole
// picture's.
void expectAlmostEqual(const gfx::Image& a, const gfx::Image& b, const std::string& name) {
    // Takes the largest absolute difference over all bytes; the sizes are checked first so that
    // indexing pb stays in range.
    auto pa = a.rgbaPixels(), pb = b.rgbaPixels();
    ASSERT_EQ(pa.size(), pb.size()) << name;
    int worst = 0;
    for (size_t i = 0; i < pa.size(); ++i)
        worst = std::max(worst, std::abs(int(pa[i]) - int(pb[i])));
    EXPECT_LE(worst, 1) << name;
}

// The same output Picture is rendered by the default context and by contexts made with
// RenderSettings{2} and RenderSettings{1}. The first two are each compared with the last within
// one level.
TEST(FilterNames, TwoThreadsAndEveryCoreRenderTheSame) {
    gfx::Image picture = busyPicture(200, 120);
    for (const auto& name : stripFilters) {
        auto filter = Filter::make(name);
        filter->setInputImage(Picture::fromImage(picture).clampedToExtent());
        auto all = Context().render(*filter->outputImage());
        auto two = Context(RenderSettings{2}).render(*filter->outputImage());
        auto one = Context(RenderSettings{1}).render(*filter->outputImage());
        ASSERT_TRUE(all && two && one) << name;
        expectAlmostEqual(*two, *one, name);
        expectAlmostEqual(*all, *one, name);
    }
}
