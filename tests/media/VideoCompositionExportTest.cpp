#include "EdgePattern.h"
#include "foundation/Log.h"
#include "media/Asset.h"
#include "media/AssetTrack.h"
#include "media/Composition.h"
#include "media/ExportSession.h"
#include "media/VideoComposition.h"
#include "testing/AudioFixtures.h"
#include "testing/MediaFixtures.h"
#include "testing/TestSandbox.h"

#include <future>
#include <gtest/gtest.h>

using namespace lumora;
using media::MediaType;
using media::Time;
namespace fx = lumora::testing;

namespace {

std::shared_ptr<media::ExportSession>
exportAndWait(std::shared_ptr<media::Composition> composition,
              std::shared_ptr<const media::VideoComposition> video, const foundation::Url& out) {
    auto session = media::ExportSession::make(std::move(composition),
                                              media::ExportSession::Preset::HighestQuality);
    session->setOutputUrl(out);
    session->setOutputFileType(media::FileType::Mpeg4);
    session->setVideoComposition(std::move(video));
    std::promise<void> done;
    session->exportAsynchronously([&done] { done.set_value(); });
    done.get_future().wait();
    return session;
}

} // namespace

TEST(VideoCompositionExport, RendersEveryFrameThroughTheHandlerAtTheCompositionsSizeAndRate) {
    fx::TestSandbox folder;
    fx::VideoFixture fixture;
    fixture.frameTimes = fx::regularTimes(10, 1, 10);
    fixture.withTone = true;
    auto in = folder.url("clip.mov");
    ASSERT_FALSE(fx::writeVideo(in, fixture));
    auto asset = media::Asset::make(in);

    // The first half as it is, the second half white; requests may overlap.
    auto video =
        media::VideoComposition::withHandler(asset, [](media::VideoCompositionRequest& request) {
            if (request.compositionTime() < Time::make(1, 2)) {
                request.finish(request.sourceImage());
                return;
            }
            std::vector<uint8_t> white(40 * 20 * 4, 255);
            request.finish(gfx::Image::fromPixels(40, 20, white)); // scaled to the render size
        });
    video->setFrameDuration(Time::make(1, 20));
    auto out = folder.url("out.mp4");
    auto session = exportAndWait(media::Composition::ofAsset(asset), video, out);
    ASSERT_EQ(session->status(), media::ExportSession::Status::Completed)
        << foundation::describe(session->error());

    auto movie = media::Asset::make(out);
    ASSERT_EQ(movie->tracks(MediaType::Video).size(), 1u);
    EXPECT_EQ(movie->tracks(MediaType::Video)[0]->naturalSize().width, 160);
    EXPECT_EQ(movie->tracks(MediaType::Audio).size(), 1u);
    auto frames = fx::readFrames(out);
    ASSERT_EQ(frames.size(), 20u); // 1 s at 20 a second
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_NEAR(frames[i].time.seconds(), double(i) / 20, 1e-3);
        if (i < 10)
            EXPECT_EQ(frames[i].index, int(i / 2)) << i;
        else
            EXPECT_EQ(frames[i].index, 2047) << i; // every block white
    }
}

TEST(VideoCompositionExport, ClipsWithTheirOwnSoundPlayOneAfterAnother) {
    fx::TestSandbox folder;
    auto low = folder.url("low.m4a"), high = folder.url("high.m4a");
    ASSERT_TRUE(fx::writeM4a(low, 44100, fx::makeTone(1, 44100, 0.5, 300, 0.5)));
    ASSERT_TRUE(fx::writeM4a(high, 44100, fx::makeTone(2, 48000, 0.5, 3000, 0.5)));
    fx::VideoFixture fixture;
    fixture.frameTimes = fx::regularTimes(10, 1, 10);
    auto clip = folder.url("clip.mov");
    ASSERT_FALSE(fx::writeVideo(clip, fixture));

    auto composition = media::Composition::make();
    auto picture = media::Asset::make(clip);
    auto videoTrack = composition->addMutableTrack(MediaType::Video);
    ASSERT_TRUE(videoTrack->insertTimeRange(picture->tracks(MediaType::Video)[0]->timeRange(),
                                            picture->tracks(MediaType::Video)[0], Time::zero()));
    std::vector<std::shared_ptr<media::Asset>> sounds{media::Asset::make(low),
                                                      media::Asset::make(high)};
    Time at = Time::zero();
    for (const auto& sound : sounds) {
        auto track = composition->addMutableTrack(MediaType::Audio);
        auto source = sound->tracks(MediaType::Audio)[0];
        ASSERT_TRUE(track->insertTimeRange(media::TimeRange::make(Time::zero(), Time::make(2, 5)),
                                           source, at));
        at = at + Time::make(1, 2);
    }
    auto video = media::VideoComposition::fromPropertiesOfComposition(*composition);
    auto out = folder.url("out.mp4");
    auto session = exportAndWait(composition, video, out);
    ASSERT_EQ(session->status(), media::ExportSession::Status::Completed)
        << foundation::describe(session->error());
    auto movie = media::Asset::make(out);
    ASSERT_EQ(movie->tracks(MediaType::Audio).size(), 1u); // both clips' sound on one track
    EXPECT_NEAR(movie->tracks(MediaType::Audio)[0]->timeRange().duration.seconds(), 0.9, 0.05);
}

TEST(VideoCompositionExport, OddRenderSizesArePaddedWithEveryEdgeKeptInPlace) {
    fx::TestSandbox folder;
    fx::VideoFixture fixture;
    fixture.frameTimes = fx::regularTimes(3, 1, 10);
    auto in = folder.url("clip.mov");
    ASSERT_FALSE(fx::writeVideo(in, fixture));
    auto asset = media::Asset::make(in);
    const gfx::Size sizes[] = {{161, 91}, {160, 91}, {161, 90}};
    for (const gfx::Size& size : sizes) {
        int width = int(size.width), height = int(size.height);
        std::string name = std::to_string(width) + "x" + std::to_string(height);
        SCOPED_TRACE(name);
        // Every frame is the pattern at exactly the render size.
        auto video = media::VideoComposition::withHandler(
            asset, [=](media::VideoCompositionRequest& request) {
                request.finish(
                    gfx::Image::fromPixels(width, height, fx::edgePatternRgba(width, height)));
            });
        video->setRenderSize(size);
        auto out = folder.url(name + ".mp4");
        auto session = exportAndWait(media::Composition::ofAsset(asset), video, out);
        ASSERT_EQ(session->status(), media::ExportSession::Status::Completed)
            << foundation::describe(session->error());
        fx::expectEdgePatternKept(fx::firstLuma(out), width, height);
    }
}
