/*
 * Checks that pictures wider or taller than 8192 are refused, both when read and when exported.
 * readAll opens a file's first video track through an AssetReader, counts the samples it yields
 * and returns that count with the reader's error. The first test runs readAll over a table of
 * sizes written into one sandbox folder. The second runs an ExportSession on an oversize source
 * and checks that it fails and leaves only the source in the folder.
 */
#include "media/Asset.h"
#include "media/AssetReader.h"
#include "media/AssetReaderTrackOutput.h"
#include "media/ExportSession.h"
#include "media/MediaType.h"
#include "media/ReaderError.h"
#include "testing/ExportAndWait.h"
#include "testing/MediaFixtures.h"
#include "testing/TestSandbox.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

using namespace lumora;
using lumora::testing::TestSandbox;

namespace {

// Holds what one read produced: how many samples came out, and the reader's error if it reported
// one.
struct Outcome {
    int pictures = 0;
    std::optional<foundation::Error> error;
};

Outcome readAll(const foundation::Url& url) {
    auto asset = media::Asset::make(url);
    auto tracks = asset->tracks(media::MediaType::Video);
    // Returning here keeps tracks.at(0) below from throwing on an empty list, and a refused case
    // still gets zero pictures and an error to check.
    if (tracks.empty())
        return {0, foundation::Error{"test", 0, "no video track"}};
    auto reader = media::AssetReader::make(asset).value();
    auto output = media::AssetReaderTrackOutput::make(tracks.at(0), media::ReaderOutputSettings{});
    reader->addOutput(output);
    Outcome outcome;
    // When startReading fails, the loop is skipped and pictures stays 0. The error is read after
    // the loop in either case, so a refusal at start and a stop mid-read both land in
    // outcome.error.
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
    // 8200 on either side is refused while 8192 passes, so the limit applies to width and height
    // alike and is inclusive of 8192.
    const std::vector<Case> cases = {
        {8200, 16, true},
        {16, 8200, true},
        {8192, 16, false},
    };
    TestSandbox folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        // Each case writes its own file named by its size, so the cases in the one sandbox do not
        // overwrite each other.
        auto url = folder.url(std::to_string(c.width) + "x" + std::to_string(c.height) + ".avi");
        ASSERT_TRUE(lumora::testing::writeGreyStill(url, c.width, c.height));
        auto outcome = readAll(url);
        if (c.refused) {
            EXPECT_EQ(outcome.pictures, 0);
            ASSERT_TRUE(outcome.error);
            EXPECT_EQ(outcome.error->code, int(media::ReaderError::PictureSize));
            // The description must name the limit, not just carry the code; the streamed text
            // shows the actual message when the check fails.
            EXPECT_NE(outcome.error->description().find("larger than 8192"), std::string::npos)
                << outcome.error->description();
        } else {
            EXPECT_EQ(outcome.pictures, 1);
            EXPECT_FALSE(outcome.error);
        }
    }
}

TEST(PictureSizeLimit, AnExportOfPicturesBeyondTheLargestSideFailsAndLeavesNoFile) {
    TestSandbox folder;
    auto source = folder.url("wide.avi");
    ASSERT_TRUE(lumora::testing::writeGreyStill(source, 8200, 16));
    // If the export fails, this name is never left behind, so the folder should end with one
    // entry, wide.avi.
    auto output = folder.url("exported.mp4");
    auto session = media::ExportSession::make(media::Asset::make(source),
                                              media::ExportSession::Preset::HighestQuality);
    ASSERT_TRUE(session);
    session->setOutputUrl(output);
    session->setOutputFileType(media::FileType::Mpeg4);
    lumora::testing::exportAndWait(*session);

    EXPECT_EQ(session->status(), media::ExportSession::Status::Failed);
    ASSERT_TRUE(session->error());
    EXPECT_NE(session->error()->description().find("larger than 8192"), std::string::npos)
        << session->error()->description();
    // Neither the output nor anything written beside it is left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              1);
}
