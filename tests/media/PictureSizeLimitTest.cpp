#include "media/Asset.h"
#include "media/AssetReader.h"
#include "media/AssetReaderTrackOutput.h"
#include "media/MediaType.h"
#include "media/ReaderError.h"
#include "testing/TestSandbox.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

using namespace lumora;
using lumora::testing::TestSandbox;

namespace {

// One grey MJPEG picture of the given size: small on disk whatever its size.
bool makeStill(const std::string& path, int width, int height) {
    std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i color=c=gray:s=" +
        std::to_string(width) + "x" + std::to_string(height) +
        ":d=0.04:r=25 -frames:v 1 -c:v mjpeg -pix_fmt yuvj420p \"" + path + "\"";
    return std::system(command.c_str()) == 0;
}

struct Outcome {
    int pictures = 0;
    std::optional<foundation::Error> error;
};

Outcome readAll(const foundation::Url& url) {
    auto asset = media::Asset::make(url);
    auto tracks = asset->tracks(media::MediaType::Video);
    if (tracks.empty())
        return {0, foundation::Error{"test", 0, "no video track"}};
    auto reader = media::AssetReader::make(asset).value();
    auto output = media::AssetReaderTrackOutput::make(tracks.at(0), media::ReaderOutputSettings{});
    reader->addOutput(output);
    Outcome outcome;
    if (reader->startReading())
        while (auto sample = output->copyNextSampleBuffer())
            ++outcome.pictures;
    outcome.error = reader->error();
    return outcome;
}

} // namespace

TEST(PictureSizeLimit, PicturesBeyondTheLargestSideAreRefusedWithAClearError) {
    struct Case {
        int width;
        int height;
        bool refused;
    };
    const std::vector<Case> cases = {
        {8200, 16, true},
        {16, 8200, true},
        {8192, 16, false},
    };
    TestSandbox folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        auto url = folder.url(std::to_string(c.width) + "x" + std::to_string(c.height) + ".avi");
        ASSERT_TRUE(makeStill(url.path(), c.width, c.height));
        auto outcome = readAll(url);
        if (c.refused) {
            EXPECT_EQ(outcome.pictures, 0);
            ASSERT_TRUE(outcome.error);
            EXPECT_EQ(outcome.error->code, int(media::ReaderError::PictureSize));
            EXPECT_NE(outcome.error->description().find("larger than 8192"), std::string::npos)
                << outcome.error->description();
        } else {
            EXPECT_EQ(outcome.pictures, 1);
            EXPECT_FALSE(outcome.error);
        }
    }
}
