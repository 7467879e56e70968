#include "media/Asset.h"
#include "testing/MediaFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>

using namespace lumora;

namespace {

std::filesystem::path scratch(const std::string& name)
{
    auto dir = std::filesystem::temp_directory_path() / ("lumora-asset-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir / name;
}

} // namespace

TEST(Asset, UnreadableFilesGiveAnErrorAndNoTracks)
{
    auto empty = scratch("empty.mp4");
    std::ofstream(empty).close();
    auto text = scratch("text.mp4");
    std::ofstream(text) << "this is not a movie\n";
    auto missing = scratch("missing.mov");
    auto fifo = scratch("fifo.mov");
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

TEST(Asset, RefusesPlaylistsThatReachOtherFiles)
{
    // A playlist naming a local file: opening it must not follow the entry.
    auto target = scratch("secret.txt");
    std::ofstream(target) << "secret";
    auto playlist = scratch("list.mp4");
    std::ofstream(playlist) << "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n" << target.string() << "\n#EXT-X-ENDLIST\n";
    auto concat = scratch("concat.mov");
    std::ofstream(concat) << "ffconcat version 1.0\nfile '" << target.string() << "'\n";
    for (const auto& path : {playlist, concat}) {
        auto asset = media::Asset::make(foundation::Url::fileUrl(path.string()));
        EXPECT_TRUE(asset->error().has_value()) << path;
        EXPECT_TRUE(asset->tracks().empty());
    }
}

TEST(Asset, DescribesTheTracksOfAMovie)
{
    auto url = lumora::testing::scratchFolder("asset-describe").appendingPathComponent("clip.mov");
    lumora::testing::VideoFixture fixture;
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
    EXPECT_EQ(asset->track(audio[0]->trackId()), audio[0]);
    EXPECT_EQ(video[0]->timeRange().start, media::Time::make(60, 600));
    EXPECT_EQ(video[0]->timeRange().duration, media::Time::make(15 * 20, 600));
    EXPECT_NEAR(video[0]->nominalFrameRate(), 30.0, 0.01);
    EXPECT_EQ(video[0]->sampleCount(), 15);
    EXPECT_TRUE(video[0]->isDecodable());
    EXPECT_EQ(video[0]->codecName(), "h264");
    EXPECT_GE(asset->duration(), video[0]->timeRange().end());
}
