/*
 * Tests the editor's filtered export, which runs every frame of a clip through a video-composition
 * handler into a QuickTime movie. A parameterised test feeds foreign containers with shifted clock
 * starts, or with extra subtitle streams, through a handler that keeps each picture unchanged. It
 * then checks that the copy starts at the clip's first picture and lasts as long as the clip. A
 * second test has the handler throw std::bad_alloc from frame 5 on, in both independent and
 * ordered frame handling. It expects the export to fail with an out-of-memory reason and to leave
 * no output file.
 */
#include "foundation/Log.h"
#include "media/Asset.h"
#include "media/AssetTrack.h"
#include "media/Composition.h"
#include "media/ExportSession.h"
#include "media/VideoComposition.h"
#include "testing/ExportAndWait.h"
#include "testing/ForeignClips.h"
#include "testing/MediaFixtures.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <new>

using namespace lumora;
using media::MediaType;
namespace fx = lumora::testing;

namespace {

// The editor's filtered copy: every frame through a frame handler, at the
// highest quality, into a QuickTime movie.
std::shared_ptr<media::ExportSession> filteredCopy(const foundation::Url& clip,
                                                   const foundation::Url& out,
                                                   media::VideoComposition::Handler handler,
                                                   bool independent = true) {
    auto asset = media::Asset::make(clip);
    auto session = media::ExportSession::make(asset, media::ExportSession::Preset::HighestQuality);
    auto video = media::VideoComposition::withHandler(asset, std::move(handler));
    // The independent flag picks between the two frame-handling modes that the out-of-memory test
    // runs.
    video->setHandlesFramesIndependently(independent);
    session->setOutputUrl(out);
    session->setOutputFileType(media::FileType::QuickTimeMovie);
    session->setVideoComposition(video);
    // Blocks until the export has ended, so the caller can read status() and error() at once.
    fx::exportAndWait(*session);
    return session;
}

void keepPicture(media::VideoCompositionRequest& request) {
    // Passes the source picture through unchanged, so the copy tests only timing and placement.
    request.finish(request.sourceImage());
}

class ForeignClipCopy : public ::testing::TestWithParam<fx::ForeignClip> {};

} // namespace

// Whatever clock the file's times start at, and whatever else the file
// holds beside picture and sound, the copy starts with the clip's first
// picture and lasts as long as the clip.
TEST_P(ForeignClipCopy, StartsWithTheFirstPictureAndLastsAsLongAsTheClip) {
    const fx::ForeignClip& clip = GetParam();
    // Each container gets its own folder named after the clip, so cases cannot overwrite each
    // other.
    auto folder = fx::scratchFolder("copy-" + clip.name());
    auto source = fx::foreignClipUrl(folder, clip);
    // writeForeignClip returns no error on success.
    ASSERT_EQ(fx::writeForeignClip(source, clip), std::nullopt);

    auto out = folder.appendingPathComponent("copy.mov");
    auto session = filteredCopy(source, out, keepPicture);
    ASSERT_EQ(session->status(), media::ExportSession::Status::Completed)
        << foundation::describe(session->error());

    fx::expectPlacedFromTheFirstPicture(out, clip);
}

// The cases are a transport stream whose clock starts at 21.4 s, a WebM with no offset, an Ogg
// starting at 0.5 s, and a Matroska file with long subtitles beside picture and sound.
INSTANTIATE_TEST_SUITE_P(Containers, ForeignClipCopy,
                         ::testing::Values(fx::ForeignClip{.kind = fx::ForeignKind::TransportStream,
                                                           .clockStartSeconds = 21.4},
                                           fx::ForeignClip{.kind = fx::ForeignKind::Vp8VorbisWebm},
                                           fx::ForeignClip{.kind = fx::ForeignKind::TheoraVorbisOgg,
                                                           .clockStartSeconds = 0.5},
                                           fx::ForeignClip{
                                               .kind = fx::ForeignKind::MatroskaWithLongSubtitles}),
                         [](const auto& info) { return info.param.name(); });

// A frame handler that runs out of memory ends the export with that reason,
// not the process, and leaves no file.
TEST(ClipExport, RunningOutOfMemoryInAFrameHandlerFailsTheExportWithThatReason) {
    auto folder = fx::scratchFolder("copy-out-of-memory");
    fx::VideoFixture fixture;
    // A short clip of regular frame times at a 1/30 s step; the handler throws from frame 5 on, so
    // some frames render first.
    fixture.frameTimes = fx::regularTimes(12, 1, 30);
    auto source = folder.appendingPathComponent("clip.mov");
    ASSERT_EQ(fx::writeVideo(source, fixture), std::nullopt);

    for (bool independent : {true, false}) {
        SCOPED_TRACE(independent ? "independent" : "ordered");
        auto out = folder.appendingPathComponent(independent ? "independent.mov" : "ordered.mov");
        auto session = filteredCopy(
            source, out,
            [](media::VideoCompositionRequest& request) {
                // A request with no frame index counts as frame 0, so it never throws.
                if (request.frameIndex().value_or(0) >= 5)
                    throw std::bad_alloc();
                request.finish(request.sourceImage());
            },
            independent);
        EXPECT_EQ(session->status(), media::ExportSession::Status::Failed);
        // find returning 0 means that the description starts with this phrase, not just contains
        // it.
        EXPECT_EQ(foundation::describe(session->error()).find("Out of memory while rendering"), 0u)
            << foundation::describe(session->error());
        // A failed export must remove the partly written movie.
        EXPECT_FALSE(std::filesystem::exists(out.path()));
    }
}
