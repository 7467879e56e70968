#include "EngineTestFolders.h"
#include "engine/KVVideoManager.h"
#include "engine/ReversalEngine.h"
#include "media/Asset.h"
#include "media/AssetTrack.h"
#include "media/MediaType.h"
#include "testing/MediaFixtures.h"
#include "testing/PumpUntil.h"
#include "vision/VideoTrimExport.h"

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace lumora;
namespace fx = lumora::testing;

namespace {

// Soundtracks as cameras write them beside H.264 pictures.
struct Soundtrack {
    std::string name;
    std::string codec;
    int channels;
};

void PrintTo(const Soundtrack& soundtrack, std::ostream* out) {
    *out << soundtrack.name;
}

foundation::Result<foundation::Url> reverseAndWait(const foundation::Url& working) {
    std::optional<foundation::Result<foundation::Url>> reported;
    ReversalEngine::reverse(
        working, [&](foundation::Result<foundation::Url> result) { reported = std::move(result); });
    fx::pumpUntil([&] { return reported.has_value(); }, std::chrono::seconds(120));
    return reported.value_or(foundation::Error{"test", 0, "no report"});
}

foundation::Result<foundation::Url> mergeAndWait(const foundation::Url& clip) {
    std::optional<foundation::Result<foundation::Url>> reported;
    auto asset = media::Asset::make(clip);
    KVVideoManager::shared().mergeVideos(
        {asset, asset}, false,
        [&](foundation::Result<foundation::Url> result) { reported = std::move(result); });
    fx::pumpUntil([&] { return reported.has_value(); }, std::chrono::seconds(120));
    return reported.value_or(foundation::Error{"test", 0, "no report"});
}

// Seconds of sound the file's first audio track holds.
double soundSeconds(const foundation::Url& url) {
    auto tracks = media::Asset::make(url)->tracks(media::MediaType::Audio);
    return tracks.empty() ? 0 : tracks.front()->timeRange().duration.seconds();
}

} // namespace

class CameraSoundtrack : public EngineTest, public ::testing::WithParamInterface<Soundtrack> {
protected:
    foundation::Url clip() {
        auto url = scratch(GetParam().name + ".mp4");
        fx::ToolClip made;
        made.audioCodec = GetParam().codec;
        made.channels = GetParam().channels;
        EXPECT_TRUE(fx::writeToolClip(url, made));
        return url;
    }
};

TEST_P(CameraSoundtrack, IsReversedWithThePicture) {
    auto reversed = reverseAndWait(clip());
    ASSERT_TRUE(reversed) << reversed.error().description();
    EXPECT_NEAR(soundSeconds(reversed.value()), 1.0, 0.1);
}

TEST_P(CameraSoundtrack, IsKeptByTheTrimmer) {
    vision::VideoTrimRequest request;
    request.source = clip();
    request.end = media::Time::makeWithSeconds(0.5, 600);
    request.output = scratch("trimmed.mp4");
    auto trimmed = vision::exportTrimmedVideo(request);
    ASSERT_TRUE(trimmed) << trimmed.error().description();
    EXPECT_NEAR(soundSeconds(trimmed.value()), 0.5, 0.1);
}

TEST_P(CameraSoundtrack, IsKeptUnderEachClipOfAMerge) {
    auto merged = mergeAndWait(clip());
    ASSERT_TRUE(merged) << merged.error().description();
    EXPECT_NEAR(soundSeconds(merged.value()), 2.0, 0.15);
}

INSTANTIATE_TEST_SUITE_P(, CameraSoundtrack,
                         ::testing::Values(Soundtrack{"Ac3Stereo", "ac3", 2},
                                           Soundtrack{"Eac3Stereo", "eac3", 2},
                                           Soundtrack{"Ac3FivePointOne", "ac3", 6}),
                         [](const auto& info) { return info.param.name; });
