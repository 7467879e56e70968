/*
 * Checks that the sound of each clip kind in fx::cameraSoundtracks() survives reversing, trimming
 * and merging. Each parameter writes its own clip. soundSeconds() then reads the length of the
 * result's first audio track, which must match the length of the picture after the operation. A
 * final test does the same for a clip whose sound changes its channel count.
 */
#include "EngineRuns.h"
#include "EngineTestFolders.h"
#include "media/Asset.h"
#include "media/AssetTrack.h"
#include "media/MediaType.h"
#include "testing/MediaFixtures.h"
#include "vision/VideoTrimExport.h"

#include <string>

using namespace lumora;
namespace fx = lumora::testing;

namespace {

// Seconds of sound the file's first audio track holds.
double soundSeconds(const foundation::Url& url) {
    // The length comes from the track's time range, not from decoded samples. A file with no audio
    // track gives 0, which fails every expectation below.
    auto tracks = media::Asset::make(url)->tracks(media::MediaType::Audio);
    return tracks.empty() ? 0 : tracks.front()->timeRange().duration.seconds();
}

} // namespace

class CameraSoundtrack : public EngineTest,
                         public ::testing::WithParamInterface<fx::SoundtrackKind> {
protected:
    foundation::Url clip() {
        auto url = scratch(GetParam().name + ".mp4");
        // The clip is named after the parameter, so each kind writes its own file.
        EXPECT_TRUE(fx::writeToolClip(url, GetParam().clip()));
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
    // The trim ends at half a second; a time scale of 600 holds 0.5 exactly.
    request.end = media::Time::makeWithSeconds(0.5, 600);
    request.output = scratch("trimmed.mp4");
    auto trimmed = vision::exportTrimmedVideo(request);
    ASSERT_TRUE(trimmed) << trimmed.error().description();
    EXPECT_NEAR(soundSeconds(trimmed.value()), 0.5, 0.1);
}

TEST_P(CameraSoundtrack, IsKeptUnderEachClipOfAMerge) {
    auto once = clip();
    auto merged = mergeAndWait({once, once});
    ASSERT_TRUE(merged) << merged.error().description();
    // Two copies of the one-second clip play back to back, so the sound must cover both; the
    // margin is wider to allow for the join.
    EXPECT_NEAR(soundSeconds(merged.value()), 2.0, 0.15);
}

// The prefix is empty, and each case is named by its parameter's name.
INSTANTIATE_TEST_SUITE_P(, CameraSoundtrack, ::testing::ValuesIn(fx::cameraSoundtracks()),
                         [](const auto& info) { return info.param.name; });

TEST_F(EngineTest, ASoundtrackThatChangesItsChannelsIsTrimmedReversedAndMerged) {
    auto clip = scratch("change.mp4");
    ASSERT_TRUE(fx::writeClipWithChannelChange(clip, 3, 2));
    vision::VideoTrimRequest request;
    request.source = clip;
    request.output = scratch("trimmed.mp4");
    // With only the source and output set, the clip's full second of sound is expected back.
    auto trimmed = vision::exportTrimmedVideo(request);
    ASSERT_TRUE(trimmed) << trimmed.error().description();
    EXPECT_NEAR(soundSeconds(trimmed.value()), 1.0, 0.1);
    auto reversed = reverseAndWait(clip);
    ASSERT_TRUE(reversed) << reversed.error().description();
    EXPECT_NEAR(soundSeconds(reversed.value()), 1.0, 0.1);
    auto merged = mergeAndWait({clip, clip});
    ASSERT_TRUE(merged) << merged.error().description();
    EXPECT_NEAR(soundSeconds(merged.value()), 2.0, 0.15);
}
