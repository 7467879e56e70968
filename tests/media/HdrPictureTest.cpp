/*
 * Checks that HLG and PQ clips come out as SDR pictures on every path that decodes or re-encodes
 * them. The paths are the reader's BGRA output, the reader's NV12 output converted as the player
 * converts it, thumbnails, and three kinds of export. Each path yields one picture as a BGRA
 * buffer, which fx::expectShowsHdrSource compares against the source. The parameterised suite runs
 * each test once per entry in hdrCodings. Further tests cover a ten-bit SDR clip and the colour
 * tags that exports write.
 */
#include "media/Asset.h"
#include "media/AssetReader.h"
#include "media/AssetReaderTrackOutput.h"
#include "media/AssetTrack.h"
#include "media/Composition.h"
#include "media/ExportSession.h"
#include "media/ImageGenerator.h"
#include "media/RangeExport.h"
#include "media/VideoComposition.h"
#include "media/VideoCompositionInstruction.h"
#include "media/VideoCompositionLayerInstruction.h"
#include "media/VideoCompositor.h"
#include "testing/DecodedPictures.h"
#include "testing/ExportAndWait.h"
#include "testing/HdrFixtures.h"
#include "testing/MediaFixtures.h"
#include "testing/TestSandbox.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace lumora;
using media::PixelBuffer;
using media::Time;
namespace fx = lumora::testing;

namespace {

// Pairs a printable name with the fixture's coding. The name feeds both PrintTo and the generated
// test names.
struct Coding {
    const char* name;
    fx::HdrCoding coding;
};
const Coding hdrCodings[] = {{"Hlg", fx::HdrCoding::Hlg}, {"Pq", fx::HdrCoding::Pq}};

// Lets gtest print a parameter by its name instead of by its bytes.
void PrintTo(const Coding& c, std::ostream* out) {
    *out << c.name;
}

// A failed write is recorded as a non-fatal expectation and the URL is still returned, so the
// caller carries on and reports its own failures too.
foundation::Url writeClip(const fx::TestSandbox& folder, const std::string& name,
                          fx::HdrClip clip) {
    auto url = folder.url(name);
    auto failed = fx::writeHdrClip(url, clip);
    EXPECT_FALSE(failed) << *failed;
    return url;
}

// Copies row by row because the image and the buffer may use different row strides. Only width
// times 4 bytes are copied per row, so padding is left alone.
std::shared_ptr<PixelBuffer> bgraOf(const gfx::Image& image) {
    auto bgra =
        PixelBuffer::make(image.pixelWidth(), image.pixelHeight(), media::PixelFormat::BGRA);
    for (int y = 0; y < image.pixelHeight(); ++y)
        std::memcpy(bgra->planeData(0) + y * bgra->bytesPerRow(0),
                    image.nativeData() + y * image.nativeBytesPerRow(),
                    size_t(image.pixelWidth()) * 4);
    return bgra;
}

// The second picture as the reader hands it out (NV12) and the player
// shows it (converted for the screen).
std::shared_ptr<PixelBuffer> shownByThePlayer(const foundation::Url& url) {
    auto asset = media::Asset::make(url);
    auto reader = media::AssetReader::make(asset);
    auto output = media::AssetReaderTrackOutput::make(
        asset->tracks(media::MediaType::Video).front(), media::ReaderOutputSettings{});
    reader.value()->addOutput(output);
    EXPECT_TRUE(reader.value()->startReading());
    // The first sample is read and discarded, so the second picture is the one compared.
    output->copyNextSampleBuffer();
    auto second = output->copyNextSampleBuffer();
    EXPECT_TRUE(second);
    // A small fallback buffer gives the caller something to dereference; the failed expectation
    // above already marks the test.
    if (!second)
        return PixelBuffer::make(2, 2, media::PixelFormat::BGRA);
    media::VideoCompositor compositor;
    // Converts to BGRA through the compositor, the step the player uses before showing a picture.
    return compositor.convert(*second->imageBuffer(), media::PixelFormat::BGRA);
}

std::shared_ptr<PixelBuffer> secondPicture(const foundation::Url& url) {
    auto pictures = fx::readPictures(url);
    EXPECT_GE(pictures.size(), 2u) << url.path();
    if (pictures.size() < 2)
        return PixelBuffer::make(2, 2, media::PixelFormat::BGRA);
    // Index 1 is the second decoded picture, matching what shownByThePlayer compares.
    return pictures[1].picture;
}

// The clip drawn through a video composition, as the merge and the
// editor's exports draw theirs.
std::shared_ptr<media::VideoComposition> drawnAsItIs(const media::Composition& composition) {
    // One instruction spans from zero to the end of the track with a single layer, at 30 frames a
    // second and the track's natural size. The export therefore goes through the compositor while
    // drawing each picture unchanged.
    auto track = composition.tracks(media::MediaType::Video).front();
    auto layer = media::VideoCompositionLayerInstruction::make(*track);
    auto instruction = media::VideoCompositionInstruction::make();
    instruction->setTimeRange(media::TimeRange::make(Time::zero(), track->timeRange().end()));
    instruction->setLayerInstructions({layer});
    auto video = media::VideoComposition::make();
    video->setInstructions({instruction});
    video->setFrameDuration(Time::make(1, 30));
    video->setRenderSize(track->naturalSize());
    return video;
}

enum class ExportKind { Transcode, Composed, Range };

foundation::Url exported(const foundation::Url& source, ExportKind kind, const std::string& name) {
    // Each export is written next to its source, inside the test's sandbox folder.
    auto out = source.deletingLastPathComponent().appendingPathComponent(name);
    auto asset = media::Asset::make(source);
    // The range export uses the track's natural size as its box, so its output keeps the source's
    // dimensions.
    if (kind == ExportKind::Range) {
        auto size = asset->tracks(media::MediaType::Video).front()->naturalSize();
        media::RangeExportSettings settings{.source = source,
                                            .boxWidth = int(size.width),
                                            .boxHeight = int(size.height),
                                            .output = out};
        auto written = media::RangeExport::write(settings);
        EXPECT_TRUE(written) << written.error().message;
        return out;
    }
    // Transcode and Composed both go through an export session at highest quality; only Composed
    // adds the video composition.
    auto composition = media::Composition::ofAsset(asset);
    auto session =
        media::ExportSession::make(composition, media::ExportSession::Preset::HighestQuality);
    if (kind == ExportKind::Composed)
        session->setVideoComposition(drawnAsItIs(*composition));
    session->setOutputUrl(out);
    session->setOutputFileType(media::FileType::Mpeg4);
    // Blocks until the session finishes, so its status and error can be read straight after.
    fx::exportAndWait(*session);
    EXPECT_EQ(session->status(), media::ExportSession::Status::Completed)
        << (session->error() ? session->error()->message : "");
    return out;
}

// Expected tags for HD exports: bt709 in the first three fields and video ("tv") range.
const fx::ColorTags sdrHd{"bt709", "bt709", "bt709", "tv"};

} // namespace

// Each test in the suite gets a fresh sandbox folder of its own.
class HdrPictures : public ::testing::TestWithParam<Coding> {
protected:
    fx::TestSandbox folder_;
};

TEST_P(HdrPictures, TheReaderThePlayerAndThumbnailsShowThemAsSdr) {
    // Only the coding is set, so every other field of the clip keeps the fixture's default.
    auto url = writeClip(folder_, "clip.mp4", {GetParam().coding});
    fx::expectShowsHdrSource(*secondPicture(url), "read as BGRA");
    fx::expectShowsHdrSource(*shownByThePlayer(url), "read as NV12, shown");
    auto thumbnail =
        media::ImageGenerator::make(media::Asset::make(url))->copyImage(Time::make(1, 30));
    ASSERT_TRUE(thumbnail) << thumbnail.error().message;
    fx::expectShowsHdrSource(*bgraOf(thumbnail.value()), "thumbnail");
}

TEST_P(HdrPictures, EveryExportWritesThemAsSdr) {
    auto url = writeClip(folder_, "clip.mp4", {GetParam().coding});
    fx::expectShowsHdrSource(*secondPicture(exported(url, ExportKind::Transcode, "transcoded.mp4")),
                             "transcoded");
    fx::expectShowsHdrSource(*secondPicture(exported(url, ExportKind::Composed, "composed.mp4")),
                             "composed");
    fx::expectShowsHdrSource(*secondPicture(exported(url, ExportKind::Range, "trimmed.mp4")),
                             "trimmed");
}

// Names each instance after its coding, for example
// Codings/HdrPictures.EveryExportWritesThemAsSdr/Hlg.
INSTANTIATE_TEST_SUITE_P(Codings, HdrPictures, ::testing::ValuesIn(hdrCodings),
                         [](const auto& info) { return std::string(info.param.name); });

// The same comparison applies to an SDR source, so SDR colours must pass through every path
// unchanged.
TEST(HdrPictures, ATenBitSdrClipKeepsItsColours) {
    fx::TestSandbox folder;
    auto url = writeClip(folder, "sdr.mp4", {fx::HdrCoding::Sdr});
    fx::expectShowsHdrSource(*secondPicture(url), "read as BGRA");
    fx::expectShowsHdrSource(*shownByThePlayer(url), "read as NV12, shown");
    fx::expectShowsHdrSource(*secondPicture(exported(url, ExportKind::Composed, "composed.mp4")),
                             "composed");
}

TEST(HdrPictures, WrittenFilesAreTaggedSdr) {
    fx::TestSandbox folder;
    // High definition, so the files carry BT.709 as every HD export does.
    auto url = writeClip(folder, "hd.mp4", {fx::HdrCoding::Hlg, 1280, 720, 2});
    // Every export kind of the HD clip must carry exactly the SDR HD tags; the file name marks
    // which one failed.
    for (auto [kind, name] : {std::pair{ExportKind::Transcode, "transcoded.mp4"},
                              {ExportKind::Composed, "composed.mp4"},
                              {ExportKind::Range, "trimmed.mp4"}})
        EXPECT_EQ(fx::videoColorTags(exported(url, kind, name)), sdrHd) << name;
}

TEST(ColorTags, ComposedExportsAreTaggedAsTheWriterTagsItsFiles) {
    fx::TestSandbox folder;
    // Heights on either side of HD: 90 gives a 160 by 90 clip, and 720 gives 1280 by 720.
    for (int height : {90, 720}) {
        fx::VideoFixture fixture;
        fixture.width = height * 16 / 9;
        fixture.height = height;
        fixture.frameTimes = fx::regularTimes(3, 1, 30);
        auto name = std::to_string(height);
        auto url = folder.url(name + ".mov");
        ASSERT_FALSE(fx::writeVideo(url, fixture));
        auto written = fx::videoColorTags(url);
        ASSERT_TRUE(written);
        // The writer must declare a matrix, or the comparison below would pass on undeclared tags.
        EXPECT_NE(written->matrix, "unknown");
        // The writer keeps its pictures' full range; the export's encoder
        // takes video range, and says so.
        written->range = "tv";
        // After the range is adjusted, a composed export must carry the same tags as the writer's
        // own file at that height.
        EXPECT_EQ(fx::videoColorTags(exported(url, ExportKind::Composed, name + "composed.mp4")),
                  written)
            << height;
    }
}
