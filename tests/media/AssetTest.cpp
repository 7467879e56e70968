/*
 * Tests that opening a file as an Asset either describes its tracks or reports an error with no
 * tracks and zero duration. It also checks that a track alone keeps its asset alive. Error cases
 * build their files in one sandbox shared through scratch. The movie tests use scratchFolder and
 * the writing helpers, then read the result back.
 */
#include "media/Asset.h"

#include "foundation/Log.h"
#include "media/AssetReader.h"
#include "media/AssetReaderTrackOutput.h"
#include "media/Composition.h"
#include "media/ExportSession.h"
#include "testing/ExportAndWait.h"
#include "testing/MediaFixtures.h"
#include "testing/TestSandbox.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace lumora;

namespace {

// The function-local static sandbox is made on the first call and lives until the program exits.
// All tests here share one folder, so file names must differ between tests.
std::filesystem::path scratch(const std::string& name) {
    static const lumora::testing::TestSandbox sandbox;
    return std::filesystem::path(sandbox.path()) / name;
}

} // namespace

TEST(Asset, UnreadableFilesGiveAnErrorAndNoTracks) {
    auto empty = scratch("empty.mp4");
    // Four unreadable inputs: a zero-byte file, a text file, a path never created, and a named
    // pipe.
    std::ofstream(empty).close();
    auto text = scratch("text.mp4");
    std::ofstream(text) << "this is not a movie\n";
    auto missing = scratch("missing.mov");
    auto fifo = scratch("fifo.mov");
    // The pipe is removed first so that mkfifo, which fails when the path exists, can succeed on a
    // rerun. Opening a pipe for reading can block until a writer appears, so this case would hang
    // a test that did not get an error back.
    std::filesystem::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    for (const auto& path : {empty, text, missing, fifo}) {
        auto asset = media::Asset::make(foundation::Url::fileUrl(path.string()));
        ASSERT_TRUE(asset->error().has_value()) << path;
        EXPECT_FALSE(asset->error()->description().empty());
        EXPECT_TRUE(asset->tracks().empty());
        EXPECT_EQ(asset->duration(), media::Time::zero());
    }
}

// Both files are text lists that name another local file, one in playlist form and one in concat
// form. Each is given a movie extension, and each must be refused with no tracks.
TEST(Asset, RefusesPlaylistsThatReachOtherFiles) {
    // A playlist naming a local file: opening it must not follow the entry.
    auto target = scratch("secret.txt");
    std::ofstream(target) << "secret";
    auto playlist = scratch("list.mp4");
    std::ofstream(playlist) << "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n"
                            << target.string() << "\n#EXT-X-ENDLIST\n";
    auto concat = scratch("concat.mov");
    std::ofstream(concat) << "ffconcat version 1.0\nfile '" << target.string() << "'\n";
    for (const auto& path : {playlist, concat}) {
        auto asset = media::Asset::make(foundation::Url::fileUrl(path.string()));
        EXPECT_TRUE(asset->error().has_value()) << path;
        EXPECT_TRUE(asset->tracks().empty());
    }
}

TEST(Asset, DescribesTheTracksOfAMovie) {
    auto url = lumora::testing::scratchFolder("asset-describe").appendingPathComponent("clip.mov");
    lumora::testing::VideoFixture fixture;
    // 15 frames 20/600 s apart, starting at 60/600. The video range must therefore start at 60/600
    // and last 300/600 s.
    fixture.frameTimes = lumora::testing::regularTimes(15, 20, 600, 60); // 30 fps from 0.1 s
    fixture.withTone = true;
    ASSERT_EQ(lumora::testing::writeVideo(url, fixture), std::nullopt);

    auto asset = media::Asset::make(url);
    EXPECT_FALSE(asset->error().has_value());
    auto video = asset->tracks(media::MediaType::Video);
    auto audio = asset->tracks(media::MediaType::Audio);
    ASSERT_EQ(video.size(), 1u);
    ASSERT_EQ(audio.size(), 1u);
    EXPECT_EQ(asset->tracks().size(), 2u);
    EXPECT_EQ(video[0]->trackId(), 1);
    // track(id) must return the same shared track object that tracks(type) listed.
    EXPECT_EQ(asset->track(audio[0]->trackId()), audio[0]);
    EXPECT_EQ(video[0]->timeRange().start, media::Time::make(60, 600));
    EXPECT_EQ(video[0]->timeRange().duration, media::Time::make(15 * 20, 600));
    EXPECT_NEAR(video[0]->nominalFrameRate(), 30.0, 0.01);
    EXPECT_EQ(video[0]->sampleCount(), 15);
    EXPECT_TRUE(video[0]->isDecodable());
    EXPECT_EQ(video[0]->codecName(), "h264");
    EXPECT_GE(asset->duration(), video[0]->timeRange().end());
}

// Callers write Asset::make(url)->tracks(...).front(): the track alone must
// stay usable (described, inserted, exported, read), and letting it go must
// free the asset too.
TEST(Asset, ATrackAloneKeepsItsAssetAliveAndFreesItWhenDropped) {
    namespace fx = lumora::testing;
    auto folder = fx::scratchFolder("asset-track-owns");
    auto url = folder.appendingPathComponent("clip.mov");
    fx::VideoFixture fixture;
    fixture.frameTimes = fx::regularTimes(4, 1, 10);
    ASSERT_EQ(fx::writeVideo(url, fixture), std::nullopt);
    // Each call makes a new Asset and returns only its first video track, so the track is the only
    // handle left to that asset.
    auto videoOf = [&url] {
        return media::Asset::make(url)->tracks(media::MediaType::Video).front();
    };

    auto track = videoOf();
    std::weak_ptr<const media::Asset> weakAsset = track->asset();
    ASSERT_FALSE(weakAsset.expired());
    EXPECT_EQ(weakAsset.lock()->url().path(), url.path());
    EXPECT_EQ(weakAsset.lock()->tracks(media::MediaType::Video).front(), track);
    track.reset();
    // Expiry after dropping the track shows that nothing but the track was holding the asset.
    EXPECT_TRUE(weakAsset.expired());

    auto composition = media::Composition::make();
    auto into = composition->addMutableTrack(media::MediaType::Video);
    // The range and the inserted track come from two separate assets, each kept alive only by its
    // own temporary track.
    ASSERT_TRUE(into->insertTimeRange(videoOf()->timeRange(), videoOf(), media::Time::zero()));
    auto out = folder.appendingPathComponent("out.mov");
    auto session =
        media::ExportSession::make(composition, media::ExportSession::Preset::HighestQuality);
    session->setOutputUrl(out);
    session->setOutputFileType(media::FileType::QuickTimeMovie);
    fx::exportAndWait(*session);
    ASSERT_EQ(session->status(), media::ExportSession::Status::Completed)
        << foundation::describe(session->error());
    auto frames = fx::readFrames(out);
    ASSERT_EQ(frames.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(frames[i].index, i);

    // Reading: the output holds the only handle to the track.
    auto output = media::AssetReaderTrackOutput::make(videoOf(), std::nullopt);
    auto reader =
        media::AssetReader::make(std::const_pointer_cast<media::Asset>(output->track()->asset()));
    ASSERT_TRUE(reader);
    EXPECT_FALSE(
        reader.value()->canAddOutput(media::AssetReaderTrackOutput::make(videoOf(), std::nullopt)));
    reader.value()->addOutput(output);
    ASSERT_TRUE(reader.value()->startReading());
    int samples = 0;
    while (output->copyNextSampleBuffer())
        ++samples;
    EXPECT_EQ(samples, 4);
    EXPECT_EQ(reader.value()->status(), media::AssetReader::Status::Completed);
}
