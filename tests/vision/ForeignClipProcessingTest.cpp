/*
 * Runs video processing on clips written in foreign containers: transport streams, WebM, Ogg and
 * AVI. Their timestamps may start at a clock other than zero. A watermark burn-in and a background
 * replacement must each give a movie that starts with the clip's first picture and lasts as long
 * as the clip, and a trim export must carry the sound of the requested range. Each case writes its
 * clip into a scratch folder named after its purpose and the clip. The asynchronous processors are
 * waited on through a promise with a time limit.
 */
#include "foundation/Bundle.h"
#include "media/Asset.h"
#include "media/AssetTrack.h"
#include "testing/ForeignClips.h"
#include "testing/MediaFixtures.h"
#include "testing/PictureFrames.h"
#include "vision/VideoBackgroundReplacement.h"
#include "vision/VideoTrimExport.h"
#include "vision/VideoWatermarkProcessor.h"
#include "vision/WatermarkElement.h"
#include "vision/WatermarkMediaItem.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <gtest/gtest.h>

using namespace lumora;
using media::MediaType;
using media::Time;
namespace fx = lumora::testing;

namespace {

foundation::Url writtenClip(const fx::ForeignClip& clip, const std::string& folderName,
                            const std::string& stillPicturePath = {}) {
    // Each purpose and clip get their own scratch folder, so parameterised cases do not share
    // files.
    auto source = fx::foreignClipUrl(fx::scratchFolder(folderName + "-" + clip.name()), clip);
    auto failed = fx::writeForeignClip(source, clip, stillPicturePath);
    // An empty optional means the clip was written without failure.
    EXPECT_EQ(failed, std::nullopt);
    return source;
}

// Burns a 16×16 red square at (8, 8) into the clip. It returns an error result if no item can be
// made or if processing has not finished within two minutes.
foundation::Result<foundation::Url> burnIn(const foundation::Url& clip) {
    auto item = vision::WatermarkMediaItem::withUrl(clip);
    if (!item)
        return foundation::Error{"test", 1, "no item"};
    auto element = vision::WatermarkElement::withImage(fx::plainPicture(4, 4, {255, 0, 0, 255}));
    element->setFrame({8, 8, 16, 16});
    item->addElements({element});
    std::promise<foundation::Result<foundation::Url>> done;
    // The completion callback fulfils the promise, while this thread waits on its future.
    vision::VideoWatermarkProcessor::make()->process(
        item, [&done](foundation::Result<foundation::Url> result) { done.set_value(result); });
    auto finished = done.get_future();
    if (finished.wait_for(std::chrono::minutes(2)) != std::future_status::ready)
        return foundation::Error{"test", 2, "the burn-in never ended"};
    return finished.get();
}

// A transport stream whose clock starts at 21.4 seconds; the background test reuses it.
const fx::ForeignClip lateStream{.kind = fx::ForeignKind::TransportStream,
                                 .clockStartSeconds = 21.4};

class ForeignClipBurnIn : public ::testing::TestWithParam<fx::ForeignClip> {};

} // namespace

// The burned-in movie starts with the clip's first picture, whatever clock
// the file's times start at.
TEST_P(ForeignClipBurnIn, StartsWithTheFirstPictureAndLastsAsLongAsTheClip) {
    const fx::ForeignClip& clip = GetParam();
    auto source = writtenClip(clip, "burn-in");
    auto burned = burnIn(source);
    ASSERT_TRUE(burned) << burned.error().description();
    fx::expectPlacedFromTheFirstPicture(burned.value(), clip);
}

// Four clips: transport streams whose clocks start at 21.4 and 10 seconds, a WebM with the default
// start, and an Ogg at 0.5 seconds. Test names come from each clip's name().
INSTANTIATE_TEST_SUITE_P(Containers, ForeignClipBurnIn,
                         ::testing::Values(lateStream,
                                           fx::ForeignClip{.kind = fx::ForeignKind::TransportStream,
                                                           .clockStartSeconds = 10},
                                           fx::ForeignClip{.kind = fx::ForeignKind::Vp8VorbisWebm},
                                           fx::ForeignClip{.kind = fx::ForeignKind::TheoraVorbisOgg,
                                                           .clockStartSeconds = 0.5}),
                         [](const auto& info) { return info.param.name(); });

TEST(ForeignClipBackground, StartsWithTheFirstPictureAndLastsAsLongAsTheClip) {
    // A background is only put behind a person.
    auto photo = foundation::Bundle::main().url("model", "png");
    ASSERT_TRUE(photo) << "the built resources hold the picture \"model\"";
    // The bundled photo is passed as the clip's still picture so that the clip has a person to put
    // a background behind.
    auto source = writtenClip(lateStream, "background", photo->path());
    std::promise<std::optional<foundation::Url>> done;
    // The new background is a plain green 16×9 picture; an outcome without a movie fails the test
    // below.
    vision::VideoBackgroundReplacement::make(source, fx::plainPicture(16, 9, {40, 200, 60, 255}))
        ->start([&done](vision::VideoBackgroundReplacement::Outcome outcome) {
            done.set_value(outcome.movie);
        });
    auto finished = done.get_future();
    // Allows three minutes, one more than the burn-in.
    ASSERT_EQ(finished.wait_for(std::chrono::minutes(3)), std::future_status::ready);
    auto replaced = finished.get();
    ASSERT_TRUE(replaced);
    fx::expectPlacedFromTheFirstPicture(*replaced, lateStream);
}

namespace {

// A clip together with the start and end seconds of the range to trim.
struct TrimmedSound {
    fx::ForeignClip clip;
    double start;
    double end;
};

// Lets the test framework print a case as its clip name and range.
void PrintTo(const TrimmedSound& trim, std::ostream* out) {
    *out << trim.clip.name() << " " << trim.start << "-" << trim.end << " s";
}

class ForeignClipTrim : public ::testing::TestWithParam<TrimmedSound> {};

} // namespace

// The trimmed copy carries the range's sound, whatever the source's codec
// and however its index is kept.
TEST_P(ForeignClipTrim, CarriesTheSoundOfTheRange) {
    const TrimmedSound& trim = GetParam();
    auto source = writtenClip(trim.clip, "trim");
    vision::VideoTrimRequest request;
    request.source = source;
    // Times are kept at a timescale of 600.
    request.start = Time::makeWithSeconds(trim.start, 600);
    request.end = Time::makeWithSeconds(trim.end, 600);
    // Writes the trimmed copy next to its source, inside the same scratch folder.
    request.output = source.deletingLastPathComponent().appendingPathComponent("trimmed.mp4");
    auto result = vision::exportTrimmedVideo(request);
    ASSERT_TRUE(result) << result.error().description();

    auto sound = media::Asset::make(result.value())->tracks(MediaType::Audio);
    ASSERT_EQ(sound.size(), 1u) << "the trimmed copy has no sound";
    // The length of one packet of 1024 samples; for example, about 21.3 ms at 48 000 Hz.
    double aacPacket = 1024.0 / sound.front()->sampleRate();
    // Sound may be off by one video frame or one packet, whichever is longer; at 25 frames per
    // second a frame is 40 ms.
    double tolerance = std::max(1.0 / trim.clip.framesPerSecond, aacPacket);
    EXPECT_NEAR(sound.front()->timeRange().duration.seconds(), trim.end - trim.start, tolerance);
}

// Ranges 1.587...2.947 s, 1.36 s long, in a 3-second AVI, and 2.873...5.335 s, 2.462 s long, in a
// 6-second Ogg.
INSTANTIATE_TEST_SUITE_P(
    Containers, ForeignClipTrim,
    ::testing::Values(
        TrimmedSound{{.kind = fx::ForeignKind::MjpegPcmAvi, .seconds = 3, .framesPerSecond = 25},
                     1.587,
                     2.947},
        TrimmedSound{{.kind = fx::ForeignKind::TheoraVorbisOgg, .seconds = 6}, 2.873, 5.335}),
    [](const auto& info) { return info.param.clip.name(); });
