#include "media/Asset.h"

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
