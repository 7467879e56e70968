#include "foundation/Log.h"
#include "imaging/Context.h"
#include "imaging/Filter.h"
#include "media/Asset.h"
#include "media/Composition.h"
#include "media/ExportSession.h"
#include "media/VideoComposition.h"
#include "testing/AudioFixtures.h"
#include "testing/ExportAndWait.h"
#include "testing/MediaFixtures.h"
#include "testing/TestSandbox.h"

#include <gtest/gtest.h>

using namespace lumora;
namespace fx = lumora::testing;

// As the editor's preview and copy run a filter: each frame request makes
// its own filter, sets the frame clamped to its extent and finishes with
// the rendered output; the export renders several frames at once.
TEST(FrameHandler, EveryExportedFrameIsFiltered) {
    fx::TestSandbox folder;
    fx::VideoFixture fixture;
    fixture.frameTimes = fx::regularTimes(8, 1, 10);
    auto in = folder.url("clip.mov");
    ASSERT_FALSE(fx::writeVideo(in, fixture));
    auto asset = media::Asset::make(in);
    auto video =
        media::VideoComposition::withHandler(asset, [](media::VideoCompositionRequest& request) {
            auto filter = imaging::Filter::make("CIColorInvert");
            filter->setInputImage(
                imaging::Picture::fromImage(request.sourceImage()).clampedToExtent());
            auto output = imaging::Context().render(*filter->outputImage());
            if (output)
                request.finish(*output);
        });
    auto session = media::ExportSession::make(media::Composition::ofAsset(asset),
                                              media::ExportSession::Preset::HighestQuality);
    auto out = folder.url("out.mov");
    session->setOutputUrl(out);
    session->setOutputFileType(media::FileType::QuickTimeMovie);
    session->setVideoComposition(video);
    fx::exportAndWait(*session);
    ASSERT_EQ(session->status(), media::ExportSession::Status::Completed)
        << foundation::describe(session->error());

    auto frames = fx::readFrames(out);
    ASSERT_EQ(frames.size(), 8u);
    // Black and white blocks swap, so each frame shows its index inverted.
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(frames[i].index, 2047 - int(i)) << i;
}
