/*
 * Checks the timing rules a composition relies on, in three tests. Layer values hold from the time
 * they are set, and ramps interpolate across their range. Instructions are looked up by time, and
 * render sizes become whole pixel counts. A composition built from an asset copies the video
 * track's transform and frame rate. Each test builds its objects directly, or writes a fixture
 * movie into a sandbox folder, and asserts on what the getters return.
 */
#include "media/VideoComposition.h"

#include "media/Asset.h"
#include "media/VideoCompositionLayerInstruction.h"
#include "testing/AudioFixtures.h"
#include "testing/MediaFixtures.h"
#include "testing/TestSandbox.h"

#include <gtest/gtest.h>

using namespace lumora;
using gfx::AffineTransform;
using media::Time;
using media::TimeRange;
namespace fx = lumora::testing;

TEST(VideoComposition, LayerValuesHoldFromTheirTimeAndRampsMoveLinearly) {
    auto layer = media::VideoCompositionLayerInstruction::make(3);
    layer->setTransform(AffineTransform::makeScale(2, 2), Time::make(1, 1));
    layer->setOpacity(0.0f, Time::make(4, 1));
    // The ramp runs from 1 down to 0 over the range starting at 2 s and lasting 1 s. At 2.5 s that
    // gives 1 + (0 - 1) * 0.5 = 0.5.
    layer->setOpacityRamp(1.0f, 0.0f, TimeRange::make(Time::make(2, 1), Time::make(1, 1)));

    struct Case {
        Time at;
        double scale;
        float opacity;
    } cases[] = {
        {Time::make(0, 1), 1, 1.0f}, // before anything was set
        {Time::make(1, 1), 2, 1.0f}, // the transform from its time on
        {Time::make(5, 2), 2, 0.5f}, // half way down the ramp
        {Time::make(3, 1), 2, 0.0f}, // the ramp's end value holds
        {Time::make(9, 2), 2, 0.0f}, // set at 4 s
    };
    for (const auto& c : cases) {
        // Field a of the transform is its x scale, so makeScale(2, 2) reads as 2 and the default
        // identity reads as 1.
        EXPECT_EQ(layer->transformAt(c.at).a, c.scale) << c.at.seconds();
        EXPECT_FLOAT_EQ(layer->opacityAt(c.at), c.opacity) << c.at.seconds();
    }
}

TEST(VideoComposition, InstructionsAreFoundByTimeAndSizesRoundToWholePixels) {
    auto composition = media::VideoComposition::make();
    auto first = media::VideoCompositionInstruction::make();
    first->setTimeRange(TimeRange::make(Time::zero(), Time::make(1, 1)));
    auto second = media::VideoCompositionInstruction::make();
    second->setTimeRange(TimeRange::make(Time::make(1, 1), Time::make(1, 1)));
    composition->setInstructions({first, second});
    // The ranges are [0, 1) and [1, 2), so the shared boundary at 1 s belongs to the second
    // instruction and 2 s falls in neither.
    EXPECT_EQ(composition->instructionAt(Time::make(1, 2)), first);
    EXPECT_EQ(composition->instructionAt(Time::make(1, 1)), second);
    EXPECT_EQ(composition->instructionAt(Time::make(2, 1)), nullptr);
    composition->setRenderSize({1080, 1920});
    EXPECT_EQ(composition->pixelWidth(), 1080);
    // The width is rounded to the nearest pixel, not truncated: 666.67 gives 667, whereas
    // truncation would give 666.
    composition->setRenderSize({666.67, 375});
    // Odd sides stay odd: the encoder pads them instead of the picture
    // being stretched.
    EXPECT_EQ(composition->pixelWidth(), 667);
    EXPECT_EQ(composition->pixelHeight(), 375);
}

TEST(VideoComposition, FromTheAssetsPropertiesTurnsPortraitClipsUpright) {
    fx::TestSandbox folder;
    fx::VideoFixture fixture;
    fixture.frameTimes = fx::regularTimes(3, 1, 30);
    // A quarter turn maps (x, y) to (90 - y, x), so the composition's render size should come out
    // with its sides swapped: 90 wide, 160 tall.
    fixture.transform = AffineTransform{0, 1, -1, 0, 90, 0};
    auto url = folder.url("portrait.mov");
    ASSERT_FALSE(fx::writeVideo(url, fixture));
    auto composition = media::VideoComposition::fromPropertiesOfAsset(media::Asset::make(url));
    EXPECT_EQ(composition->renderSize().width, 90);
    EXPECT_EQ(composition->renderSize().height, 160);
    // Three frames at 30 a second give a frame duration of 1/30 s.
    EXPECT_EQ(composition->frameDuration(), Time::make(1, 30));
    ASSERT_EQ(composition->instructions().size(), 1u);
    const auto& layers = composition->instructions()[0]->layerInstructions();
    ASSERT_EQ(layers.size(), 1u);
    // The single layer carries the asset's transform unchanged from time zero.
    EXPECT_EQ(layers[0]->transformAt(Time::zero()), (AffineTransform{0, 1, -1, 0, 90, 0}));
}
