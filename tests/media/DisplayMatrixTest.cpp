/*
 * Writes short 160x90 movies that store a given display matrix. Matrices that do not purely turn
 * or mirror the picture, such as zero, scaled, sheared, eighth-turned or degenerate ones, must
 * read as identity. A passthrough copy then stores no matrix, and upright frame extraction returns
 * the stored picture whole. Quarter turns and mirrors must read back exactly as written.
 */
#include "media/Asset.h"
#include "media/AssetTrack.h"
#include "media/ExportSession.h"
#include "media/ImageGenerator.h"
#include "testing/ExportAndWait.h"
#include "testing/HdrFixtures.h"
#include "testing/MediaFixtures.h"
#include "testing/TestSandbox.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace lumora;
using gfx::AffineTransform;
using media::Time;
namespace fx = lumora::testing;

namespace {

struct OddMatrix {
    const char* name;
    AffineTransform transform;
};

// Matrices a damaged or odd file may hold: none of them turns or mirrors
// the picture as a whole.
const OddMatrix oddMatrices[] = {
    {"AllZero", {0, 0, 0, 0, 0, 0}},
    {"Doubled", {2, 0, 0, 2, 0, 0}},
    {"Halved", {0.5, 0, 0, 0.5, 0, 0}},
    {"Sheared", {1, 0, 1, 1, 0, 0}},
    {"TurnedAnEighth", {0.7071, 0.7071, -0.7071, 0.7071, 0, 0}},
    {"TurnedAndDoubled", {0, 2, -2, 0, 180, 0}},
    {"FlattenedToALine", {1, 0, 1, 0, 0, 0}},
};

// Names each case in gtest output by its label rather than by the matrix's bytes.
void PrintTo(const OddMatrix& m, std::ostream* out) {
    *out << m.name;
}

// Every call writes the same clip.mov, so callers that write several clips remove it in between.
// writeVideo returns no error on success, hence EXPECT_FALSE.
foundation::Url clipWith(const fx::TestSandbox& folder, const AffineTransform& transform) {
    fx::VideoFixture fixture;
    fixture.frameTimes = fx::regularTimes(6, 1, 30);
    fixture.transform = transform;
    auto url = folder.url("clip.mov");
    EXPECT_FALSE(fx::writeVideo(url, fixture));
    return url;
}

} // namespace

class OddDisplayMatrix : public ::testing::TestWithParam<OddMatrix> {
protected:
    fx::TestSandbox folder_;
};

TEST_P(OddDisplayMatrix, CountsAsNone) {
    auto url = clipWith(folder_, GetParam().transform);
    // Without a stored matrix the identity check below would pass for the wrong reason.
    ASSERT_TRUE(fx::storedDisplayMatrix(url)) << "the clip should hold the odd matrix";
    auto asset = media::Asset::make(url);
    auto track = asset->tracks(media::MediaType::Video).front();
    EXPECT_TRUE(track->preferredTransform().isIdentity());

    // A copy carries the track's transform: here, none at all.
    auto copy = folder_.url("copy.mov");
    auto session = media::ExportSession::make(asset, media::ExportSession::Preset::Passthrough);
    session->setOutputUrl(copy);
    session->setOutputFileType(media::FileType::QuickTimeMovie);
    fx::exportAndWait(*session);
    ASSERT_EQ(session->status(), media::ExportSession::Status::Completed);
    // The identity transform leads to no matrix in the copy at all.
    EXPECT_FALSE(fx::storedDisplayMatrix(copy));

    // Drawn upright, the picture is the stored one, whole.
    auto generator = media::ImageGenerator::make(asset);
    generator->setAppliesPreferredTrackTransform(true);
    // 3/30 s is the fourth picture of the 1/30 s frame grid, index 3.
    auto picture = generator->copyImage(Time::make(3, 30));
    ASSERT_TRUE(picture) << picture.error().message;
    // 160x90 unchanged: no scaling, cropping or turn was applied.
    EXPECT_EQ(picture->pixelWidth(), 160);
    EXPECT_EQ(picture->pixelHeight(), 90);
    EXPECT_EQ(fx::readFrameIndex(picture.value()), 3);
}

INSTANTIATE_TEST_SUITE_P(Matrices, OddDisplayMatrix, ::testing::ValuesIn(oddMatrices),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DisplayMatrix, TurnsAndMirrorsAreKept) {
    fx::TestSandbox folder;
    // A quarter turn, a half turn, a horizontal mirror and a transpose, each with offsets that
    // keep the picture in view.
    for (AffineTransform transform :
         {AffineTransform{0, 1, -1, 0, 90, 0}, AffineTransform{-1, 0, 0, -1, 160, 90},
          AffineTransform{-1, 0, 0, 1, 160, 0}, AffineTransform{0, 1, 1, 0, 0, 0}}) {
        auto url = clipWith(folder, transform);
        auto track = media::Asset::make(url)->tracks(media::MediaType::Video).front();
        EXPECT_EQ(track->preferredTransform(), transform);
        // Removed so the next clipWith writes a fresh file rather than reading the last one.
        std::filesystem::remove(url.path());
    }
}
