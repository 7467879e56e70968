/*
 * Tests Composition and its mutable tracks against a one-second, 8000 Hz mono WAV tone. It checks
 * how track ids are chosen and refused, and that an insertion beyond the source's range or into a
 * track of another media type fails without changing segments. It also checks that inserting in
 * the middle splits the segment it lands in and moves what follows, and that empty tracks stay
 * listed and keep their transform. TimeRange::make takes a start and a duration.
 */
#include "media/Composition.h"

#include "media/Asset.h"
#include "media/AssetTrack.h"
#include "testing/AudioFixtures.h"
#include "testing/TestSandbox.h"

#include <gtest/gtest.h>

using namespace lumora::media;
namespace fx = lumora::testing;

namespace {

Time ms(int64_t milliseconds) {
    // Milliseconds on a timescale of 1000.
    return Time::make(milliseconds, 1000);
}

// The asset too: a track only describes its asset while the asset lives.
struct Source {
    // Held so that the track's asset outlives the test's use of the track.
    std::shared_ptr<Asset> asset;
    std::shared_ptr<AssetTrack> track;
    explicit operator bool() const { return track != nullptr; }
};

// Returns a default Source, which tests false, when the WAV cannot be written or the asset has no
// audio track.
Source oneSecondTone(const fx::TestSandbox& folder, const char* name) {
    auto url = folder.url(name);
    if (!fx::writeWav(url, 8000, fx::makeTone(1, 8000, 1.0, 440)))
        return {};
    auto asset = Asset::make(url);
    auto tracks = asset->tracks(MediaType::Audio);
    return {asset, tracks.empty() ? nullptr : tracks.front()};
}

} // namespace

TEST(Composition, ChoosesTrackIdsAndRefusesTakenOnesAndOtherMedia) {
    auto composition = Composition::make();
    // Both invalidTrackId and 0 let the composition choose, giving ids 1 and then 2.
    auto first = composition->addMutableTrack(MediaType::Video, Composition::invalidTrackId);
    auto second = composition->addMutableTrack(MediaType::Audio, 0);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->trackId(), 1);
    EXPECT_EQ(second->trackId(), 2);
    // The id 2 is already taken, and subtitle tracks are refused; the counts below show that
    // neither refusal added a track.
    EXPECT_FALSE(composition->addMutableTrack(MediaType::Audio, 2));
    EXPECT_FALSE(composition->addMutableTrack(MediaType::Subtitle));
    EXPECT_EQ(composition->tracks().size(), 2u);
    EXPECT_EQ(composition->tracks(MediaType::Audio).size(), 1u);
}

TEST(Composition, InsertingBeyondTheSourceRangeFailsAndChangesNothing) {
    fx::TestSandbox folder;
    auto source = oneSecondTone(folder, "tone.wav");
    ASSERT_TRUE(source);
    struct Case {
        TimeRange range;
        bool fits;
    };
    // Against a 1000 ms source: the whole second fits, 1001 ms overruns by 1 ms, 500 ms plus 600
    // ms reaches 1100 ms, and a start of -1 ms lies before the source.
    for (Case c : {Case{TimeRange::make(ms(0), ms(1000)), true},
                   Case{TimeRange::make(ms(0), ms(1001)), false},
                   Case{TimeRange::make(ms(500), ms(600)), false},
                   Case{TimeRange::make(ms(-1), ms(10)), false}}) {
        auto composition = Composition::make();
        auto audio = composition->addMutableTrack(MediaType::Audio);
        auto inserted = audio->insertTimeRange(c.range, source.track, Time::zero());
        EXPECT_EQ(inserted.ok(), c.fits);
        // A refused insertion leaves the track with no segment.
        EXPECT_EQ(audio->segments().size(), c.fits ? 1u : 0u);
        if (!inserted) {
            EXPECT_FALSE(inserted.error().description().empty());
        }
    }
    auto video = Composition::make()->addMutableTrack(MediaType::Video);
    // An audio source range cannot go into a video track.
    EXPECT_FALSE(video->insertTimeRange(source.track->timeRange(), source.track, Time::zero()));
}

TEST(Composition, ARangeThatStartsLaterStartsWhereItIsInserted) {
    fx::TestSandbox folder;
    auto source = oneSecondTone(folder, "tone.wav");
    ASSERT_TRUE(source);
    auto composition = Composition::make();
    auto track = composition->addMutableTrack(MediaType::Audio);
    // Source 400 to 1000 ms inserted at zero occupies composition 0 to 600 ms, not 400 to 1000 ms.
    ASSERT_TRUE(
        track->insertTimeRange(TimeRange::make(ms(400), ms(600)), source.track, Time::zero()));
    ASSERT_EQ(track->segments().size(), 1u);
    EXPECT_EQ(track->segments()[0].sourceRange, TimeRange::make(ms(400), ms(600)));
    EXPECT_EQ(track->segments()[0].compositionRange, TimeRange::make(ms(0), ms(600)));
    EXPECT_EQ(composition->duration(), ms(600));
}

TEST(Composition, InsertingMovesWhatFollowsAndSplitsWhatItLandsIn) {
    fx::TestSandbox folder;
    auto source = oneSecondTone(folder, "tone.wav");
    ASSERT_TRUE(source);
    auto composition = Composition::make();
    auto track = composition->addMutableTrack(MediaType::Audio);
    ASSERT_TRUE(
        track->insertTimeRange(TimeRange::make(ms(0), ms(1000)), source.track, Time::zero()));
    // 200 ms inserted at 300 ms into the 1000 ms segment splits it into 0 to 300, the new 300 to
    // 500, and source 300 to 1000 moved to 500 to 1200, so the duration is 1200 ms.
    ASSERT_TRUE(track->insertTimeRange(TimeRange::make(ms(0), ms(200)), source.track, ms(300)));
    ASSERT_EQ(track->segments().size(), 3u);
    EXPECT_EQ(track->segments()[0].compositionRange, TimeRange::make(ms(0), ms(300)));
    EXPECT_EQ(track->segments()[1].compositionRange, TimeRange::make(ms(300), ms(200)));
    EXPECT_EQ(track->segments()[1].sourceRange, TimeRange::make(ms(0), ms(200)));
    EXPECT_EQ(track->segments()[2].compositionRange, TimeRange::make(ms(500), ms(700)));
    EXPECT_EQ(track->segments()[2].sourceRange, TimeRange::make(ms(300), ms(700)));
    EXPECT_EQ(composition->duration(), ms(1200));
}

TEST(Composition, EmptyTracksStayAndKeepTheirTransform) {
    auto composition = Composition::make();
    auto video = composition->addMutableTrack(MediaType::Video);
    composition->addMutableTrack(MediaType::Audio);
    // A quarter turn with a 90-pixel x offset.
    lumora::gfx::AffineTransform quarterTurn{0, 1, -1, 0, 90, 0};
    video->setPreferredTransform(quarterTurn);
    EXPECT_EQ(composition->tracks().size(), 2u);
    // Index 1 is the audio track, which has no segments but is still listed.
    EXPECT_TRUE(composition->tracks()[1]->isEmpty());
    EXPECT_EQ(video->preferredTransform(), quarterTurn);
    // Tracks without segments add no duration.
    EXPECT_EQ(composition->duration(), Time::zero());
}
