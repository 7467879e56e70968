/*
 * Exports compositions through ExportSession with a VideoComposition and reads the movies back to
 * check frames, sizes, sound and failure behaviour. exportAndWait builds a highest-quality MPEG-4
 * session with the given video composition and waits for it to finish; writeClip writes a clip
 * whose frames show their index. The tests cover: a handler changing pictures at a set frame rate,
 * sound from separate clips placed one after another, odd render sizes, handlers run side by side
 * or in order, the frame index each request carries, and an export whose second source vanishes
 * part-way.
 */
#include "EdgePattern.h"
#include "foundation/Log.h"
#include "media/Asset.h"
#include "media/AssetTrack.h"
#include "media/Composition.h"
#include "media/ExportSession.h"
#include "media/VideoComposition.h"
#include "testing/AudioFixtures.h"
#include "testing/ExportAndWait.h"
#include "testing/MediaFixtures.h"
#include "testing/TestSandbox.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

using namespace lumora;
using media::MediaType;
using media::Time;
namespace fx = lumora::testing;

namespace {

// Returns the session so callers can read its status and error after it finishes; the composition
// and video composition are moved into it.
std::shared_ptr<media::ExportSession>
exportAndWait(std::shared_ptr<media::Composition> composition,
              std::shared_ptr<const media::VideoComposition> video, const foundation::Url& out) {
    auto session = media::ExportSession::make(std::move(composition),
                                              media::ExportSession::Preset::HighestQuality);
    session->setOutputUrl(out);
    session->setOutputFileType(media::FileType::Mpeg4);
    session->setVideoComposition(std::move(video));
    fx::exportAndWait(*session);
    return session;
}

// "clip.mov" in the folder: `count` frames 1/rate apart showing their
// index, a tone under them when asked.
foundation::Url writeClip(const fx::TestSandbox& folder, int count, int32_t rate,
                          bool withTone = false) {
    fx::VideoFixture fixture;
    fixture.frameTimes = fx::regularTimes(count, 1, rate);
    fixture.withTone = withTone;
    auto url = folder.url("clip.mov");
    // A failed write is recorded as a test failure, but the URL is still returned.
    EXPECT_EQ(fx::writeVideo(url, fixture), std::nullopt);
    return url;
}

} // namespace

TEST(VideoCompositionExport, RendersEveryFrameThroughTheHandlerAtTheCompositionsSizeAndRate) {
    fx::TestSandbox folder;
    auto in = writeClip(folder, 10, 10, true);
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
    // Frames of 1/20 s make the export run at 20 a second from a 10-a-second source, so each
    // source picture appears twice and frame i of the first ten shows picture i/2.
    video->setFrameDuration(Time::make(1, 20));
    auto out = folder.url("out.mp4");
    auto session = exportAndWait(media::Composition::ofAsset(asset), video, out);
    ASSERT_EQ(session->status(), media::ExportSession::Status::Completed)
        << foundation::describe(session->error());

    auto movie = media::Asset::make(out);
    ASSERT_EQ(movie->tracks(MediaType::Video).size(), 1u);
    // The handler's 40-wide pictures come out 160 wide, at the render size, and the source's sound
    // track is kept.
    EXPECT_EQ(movie->tracks(MediaType::Video)[0]->naturalSize().width, 160);
    EXPECT_EQ(movie->tracks(MediaType::Audio).size(), 1u);
    auto frames = fx::readFrames(out);
    ASSERT_EQ(frames.size(), 20u); // 1 s at 20 a second
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_NEAR(frames[i].time.seconds(), double(i) / 20, 1e-3);
        // Frames 0 to 9 fall before 0.5 s and pass the source through; from frame 10 on, the
        // handler's white picture reads as index 2047.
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
        // Each sound adds 0.4 s, starting 0.5 s after the one before, so the second ends at 0.5 +
        // 0.4 = 0.9 s.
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
    // 0.9 s spans both clips, including the gap between them.
    EXPECT_NEAR(movie->tracks(MediaType::Audio)[0]->timeRange().duration.seconds(), 0.9, 0.05);
}

TEST(VideoCompositionExport, OddRenderSizesArePaddedWithEveryEdgeKeptInPlace) {
    fx::TestSandbox folder;
    auto in = writeClip(folder, 3, 10);
    auto asset = media::Asset::make(in);
    // The sizes cover an odd width with an odd height, an odd height alone and an odd width alone.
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
        // The first frame's luma must still show the pattern's edges at exactly the requested
        // width and height.
        fx::expectEdgePatternKept(fx::firstLuma(out), width, height);
    }
}

namespace {

// Every byte of the frame inverted, so a frame showing index i comes out
// showing 2047 - i.
gfx::Image inverted(const gfx::Image& source) {
    // Rows are copied at the native stride, so any bytes past the width come along and are
    // inverted too.
    int rowBytes = source.nativeBytesPerRow();
    std::vector<uint8_t> pixels(source.nativeData(),
                                source.nativeData() + size_t(rowBytes) * source.pixelHeight());
    // Moves in steps of four bytes, inverting the first three of each and leaving the fourth
    // unchanged.
    for (size_t i = 0; i < pixels.size(); i += 4)
        for (size_t k = 0; k < 3; ++k)
            pixels[i + k] = uint8_t(255 - pixels[i + k]);
    return gfx::Image::fromNativePixels(source.pixelWidth(), source.pixelHeight(), rowBytes,
                                        std::move(pixels));
}

// The times the handler was called with, in call order.
struct SeenTimes {
    // The mutex guards times, and changed wakes the request at time zero once another request has
    // been recorded.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Time> times;
};

} // namespace

TEST(VideoCompositionExport, IndependentAndOrderedHandlersGiveEveryFrameOnceInOrder) {
    fx::TestSandbox folder;
    auto in = writeClip(folder, 36, 30, true);
    auto asset = media::Asset::make(in);
    auto sourceSound = fx::decodeAudio(in);
    ASSERT_TRUE(sourceSound);
    // The expected count is the duration at 30 frames a second, rounded up; the 1e-6 keeps a
    // product just over a whole number from rounding up one too many.
    auto expectedFrames = size_t(std::ceil(asset->duration().seconds() * 30 - 1e-6));
    ASSERT_GE(expectedFrames, 36u);

    for (bool independent : {true, false}) {
        SCOPED_TRACE(independent ? "independent" : "ordered");
        auto seen = std::make_shared<SeenTimes>();
        auto video = media::VideoComposition::withHandler(
            asset, [seen, independent](media::VideoCompositionRequest& request) {
                std::unique_lock lock(seen->mutex);
                // Where frames run side by side, the first one waits for a
                // later one to finish first (bounded, for a single core).
                if (independent && request.compositionTime() == Time::zero())
                    seen->changed.wait_for(lock, std::chrono::seconds(2),
                                           [&] { return !seen->times.empty(); });
                // Recording under the lock keeps times in call order.
                seen->times.push_back(request.compositionTime());
                seen->changed.notify_all();
                lock.unlock();
                // The lock is released before finishing, so other requests can record while this
                // one inverts its picture.
                request.finish(inverted(request.sourceImage()));
            });
        video->setHandlesFramesIndependently(independent);
        auto out = folder.url(independent ? "independent.mp4" : "ordered.mp4");
        auto session = exportAndWait(media::Composition::ofAsset(asset), video, out);
        ASSERT_EQ(session->status(), media::ExportSession::Status::Completed)
            << foundation::describe(session->error());

        // The movie lasts as long as its sound, which runs a little past
        // the last picture: those frames keep showing it.
        auto frames = fx::readFrames(out);
        ASSERT_EQ(frames.size(), expectedFrames);
        for (size_t i = 0; i < frames.size(); ++i) {
            // Inverted, index i reads 2047 - i; frames past the 36th picture keep showing picture
            // 35.
            EXPECT_EQ(frames[i].index, 2047 - int(std::min<size_t>(i, 35))) << i;
            EXPECT_NEAR(frames[i].time.seconds(), double(i) / 30, 1e-3) << i;
        }
        std::vector<Time> sorted = seen->times;
        std::sort(sorted.begin(), sorted.end());
        // With no time seen twice and one per expected frame, every frame was handled exactly
        // once.
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
        EXPECT_EQ(sorted.size(), expectedFrames);
        if (!independent) {
            // Ordered handling must call in increasing time, so the call order already equals the
            // sorted order.
            EXPECT_EQ(seen->times, sorted); // one at a time, in increasing time
        }
        auto sound = fx::decodeAudio(out);
        ASSERT_TRUE(sound);
        EXPECT_EQ(sound->sampleRate, sourceSound->sampleRate);
        // The sound keeps its rate and its length, within 1024 frames.
        EXPECT_NEAR(double(sound->frameCount()), double(sourceSound->frameCount()), 1024);
    }
}

// Handled side by side, frames finish out of order; each one's index says
// where it belongs.
TEST(VideoCompositionExport, HandlerIsToldEachFramesPlaceInTheExport) {
    fx::TestSandbox folder;
    auto in = writeClip(folder, 12, 30);
    auto asset = media::Asset::make(in);

    for (bool independent : {true, false}) {
        SCOPED_TRACE(independent ? "independent" : "ordered");
        // Collects pairs of frame index and composition time, under seenMutex because independent
        // requests may run at once.
        auto seen = std::make_shared<std::vector<std::pair<std::optional<int64_t>, Time>>>();
        auto seenMutex = std::make_shared<std::mutex>();
        auto video = media::VideoComposition::withHandler(
            asset, [seen, seenMutex](media::VideoCompositionRequest& request) {
                std::lock_guard lock(*seenMutex);
                seen->emplace_back(request.frameIndex(), request.compositionTime());
            });
        video->setHandlesFramesIndependently(independent);
        auto out = folder.url(independent ? "independent.mp4" : "ordered.mp4");
        auto session = exportAndWait(media::Composition::ofAsset(asset), video, out);
        ASSERT_EQ(session->status(), media::ExportSession::Status::Completed)
            << foundation::describe(session->error());

        // There must be one request for each frame in the output.
        ASSERT_EQ(seen->size(), fx::readFrames(out).size());
        // Sorted by time, the i-th request must carry index i and the time i/30 s.
        std::sort(seen->begin(), seen->end(),
                  [](const auto& a, const auto& b) { return a.second < b.second; });
        for (size_t i = 0; i < seen->size(); ++i) {
            const auto& [index, time] = (*seen)[i];
            ASSERT_TRUE(index.has_value()) << "frame at " << time.seconds();
            EXPECT_EQ(*index, int64_t(i)) << "frame at " << time.seconds();
            EXPECT_NEAR(time.seconds(), double(i) / 30, 1e-3);
        }
    }
}

// The second clip's file is gone by the time the export reaches it: the
// export stops part-way, says so once and leaves no file.
TEST(VideoCompositionExport, AFailureMidWayLeavesNoFileAndReportsOnce) {
    fx::TestSandbox folder;
    fx::VideoFixture fixture;
    fixture.frameTimes = fx::regularTimes(20, 1, 30);
    auto first = folder.url("first.mov"), second = folder.url("second.mov");
    ASSERT_FALSE(fx::writeVideo(first, fixture));
    ASSERT_FALSE(fx::writeVideo(second, fixture));
    auto composition = media::Composition::make();
    auto track = composition->addMutableTrack(MediaType::Video);
    Time at = Time::zero();
    // Each clip is placed where the previous one ends, so the export reaches the second clip after
    // the first clip's 20 frames.
    for (const auto& url : {first, second}) {
        auto source = media::Asset::make(url)->tracks(MediaType::Video)[0];
        ASSERT_TRUE(track->insertTimeRange(source->timeRange(), source, at));
        at = at + source->timeRange().duration;
    }
    // The file is removed after the composition is built, so the failure shows only when the
    // export reaches the second clip.
    std::filesystem::remove(second.path());

    for (bool independent : {true, false}) {
        SCOPED_TRACE(independent ? "independent" : "ordered");
        auto video = media::VideoComposition::fromPropertiesOfComposition(*composition);
        video->setHandler(
            [](media::VideoCompositionRequest& request) { request.finish(request.sourceImage()); });
        video->setHandlesFramesIndependently(independent);
        auto session =
            media::ExportSession::make(composition, media::ExportSession::Preset::HighestQuality);
        auto out = folder.url(independent ? "independent.mov" : "ordered.mov");
        session->setOutputUrl(out);
        session->setOutputFileType(media::FileType::QuickTimeMovie);
        session->setVideoComposition(video);
        std::atomic<int> calls = 0;
        std::promise<void> done;
        // Every call is counted, but only the first fulfils the promise, because a second
        // set_value on the same promise would throw.
        session->exportAsynchronously([&] {
            if (++calls == 1)
                done.set_value();
        });
        done.get_future().wait();
        EXPECT_EQ(session->status(), media::ExportSession::Status::Failed);
        EXPECT_TRUE(session->error());
        // The failed export leaves nothing at its output URL.
        EXPECT_FALSE(std::filesystem::exists(out.path()));
        // A late second report would land here.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // After the wait, the completion handler must still have run only once.
        EXPECT_EQ(calls, 1);
    }
}
