/*
 * Checks that HEIC bytes built by heicBytes from a HeicFixture decode upright, for all eight
 * container orientations and for several EXIF tags written beside the container's turn. Each test
 * encodes the four-colour quarters() bitmap with a chosen container orientation and an optional
 * EXIF orientation. It then decodes the bytes with Image::decode and compares the centre of each
 * quarter with uprightHeicPicture(fixture) through expectSameQuarters. Damaged and cut copies are
 * also written into a fresh folder to check that Image::fromFile refuses them and logs the
 * failure.
 */
#include "foundation/LogCapture.h"
#include "gfx/Image.h"
#include "gfx/ImageCodec.h"
#include "testing/HeicFixtures.h"
#include "testing/TestFiles.h"
#include "testing/TestPictures.h"

#include <gtest/gtest.h>
#include <string>

using namespace lumora;
using namespace lumora::gfx;
using namespace lumora::testing;

namespace {

// A landscape bitmap with a colour in each quarter, so every turn and
// mirror puts a different colour in the top left corner.
Image quarters() {
    // The bitmap is 64 by 40 pixels and splits at half width and half height. Because it is wider
    // than tall, any sideways turn also swaps the decoded size, which the size assertions in
    // expectSameQuarters catch.
    return makePicture(64, 40, [](int x, int y) {
        bool left = x < 32, top = y < 20;
        if (top)
            return left ? Rgba8{230, 30, 30, 255} : Rgba8{30, 200, 40, 255};
        return left ? Rgba8{30, 40, 220, 255} : Rgba8{240, 240, 240, 255};
    });
}

// Compares the middle of each quarter, where the encoder keeps flat colour.
void expectSameQuarters(const Image& decoded, const Image& expected, const std::string& what) {
    // Sizes are asserted first so the sample points lie inside both pictures. For 64 by 40 the
    // points are (16, 10), (48, 10), (16, 30) and (48, 30), one in the middle of each quarter, and
    // each may differ by at most 24 in its largest channel.
    ASSERT_EQ(decoded.pixelWidth(), expected.pixelWidth()) << what;
    ASSERT_EQ(decoded.pixelHeight(), expected.pixelHeight()) << what;
    int w = expected.pixelWidth(), h = expected.pixelHeight();
    for (int qy : {h / 4, 3 * h / 4})
        for (int qx : {w / 4, 3 * w / 4})
            EXPECT_LE(distance(decoded.pixel(qx, qy), expected.pixel(qx, qy)), 24)
                << what << " at (" << qx << ", " << qy << ")";
}

const ImageOrientation allOrientations[] = {
    ImageOrientation::Up,           ImageOrientation::Down,          ImageOrientation::Left,
    ImageOrientation::Right,        ImageOrientation::UpMirrored,    ImageOrientation::DownMirrored,
    ImageOrientation::LeftMirrored, ImageOrientation::RightMirrored,
};

} // namespace

TEST(HeicImage, TheContainersRotationAndMirrorBringThePictureUpright) {
    for (ImageOrientation orientation : allOrientations) {
        HeicFixture fixture{quarters(), orientation, std::nullopt};
        auto bytes = heicBytes(fixture);
        ASSERT_FALSE(bytes.empty());
        std::string what = "orientation " + std::to_string(exifCode(orientation));
        // Both handlings must give an Up picture with upright pixels, so the container's transform
        // is applied during decoding whether EXIF orientation is recorded or applied.
        for (auto handling : {OrientationHandling::Record, OrientationHandling::Apply}) {
            auto decoded = Image::decode(bytes, 1, handling);
            ASSERT_TRUE(decoded) << what;
            EXPECT_EQ(decoded->orientation(), ImageOrientation::Up) << what;
            expectSameQuarters(*decoded, uprightHeicPicture(fixture), what);
        }
    }
}

TEST(HeicImage, AnExifOrientationBesideTheContainersIsNotAppliedAgain) {
    struct Case {
        ImageOrientation container;
        ImageOrientation exif;
    };
    // Phones write the turn twice, as a rotation box and as an EXIF tag.
    const Case cases[] = {{ImageOrientation::Right, ImageOrientation::Right},
                          {ImageOrientation::Left, ImageOrientation::Left},
                          {ImageOrientation::Up, ImageOrientation::Right},
                          {ImageOrientation::UpMirrored, ImageOrientation::Down}};
    for (const Case& c : cases) {
        HeicFixture fixture{quarters(), c.container, c.exif};
        auto bytes = heicBytes(fixture);
        ASSERT_FALSE(bytes.empty());
        std::string what = "container " + std::to_string(exifCode(c.container)) + ", EXIF " +
                           std::to_string(exifCode(c.exif));
        // The codec must report EXIF code 1 for these bytes even where the fixture wrote another
        // tag, so the turn is taken once, from the container. This includes the case where the
        // container says Up and only the tag says Right.
        EXPECT_EQ(ImageCodec::exifOrientation(bytes), 1) << what;
        auto decoded = Image::decode(bytes, 1, OrientationHandling::Apply);
        ASSERT_TRUE(decoded) << what;
        EXPECT_EQ(decoded->orientation(), ImageOrientation::Up) << what;
        expectSameQuarters(*decoded, uprightHeicPicture(fixture), what);
    }
}

TEST(HeicImage, ScaleIsKeptAndTheSizeIsTheUprightOne) {
    HeicFixture fixture{quarters(), ImageOrientation::Right, std::nullopt};
    // With scale 2 and a Right container turn, the 64 by 40 pixel bitmap becomes 40 by 64 pixels
    // upright, which at two pixels per point is 20 by 32 points.
    auto decoded = Image::decode(heicBytes(fixture), 2);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->scale(), 2);
    EXPECT_EQ(decoded->size().width, 20);
    EXPECT_EQ(decoded->size().height, 32);
}

TEST(HeicImage, DamagedOrTruncatedFilesAreRefusedWithTheUsualLogLine) {
    auto whole = heicBytes({quarters(), ImageOrientation::Right, std::nullopt});
    // More than 200 bytes ensures that every cut length below is shorter than the whole file and
    // that the scrambling, which starts at byte 32, has bytes to change.
    ASSERT_GT(whole.size(), 200u);
    auto cut = [&](std::size_t length) {
        return std::vector<std::uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(length));
    };
    auto scrambled = whole;
    // Each byte from 32 on becomes byte * 31 + 7 modulo 256. That value can never equal the
    // original, because 30 * byte + 7 is always odd, so every later byte changes while the first
    // 32 stay as they were.
    for (std::size_t i = 32; i < scrambled.size(); ++i)
        scrambled[i] = std::uint8_t(scrambled[i] * 31 + 7);
    const std::pair<const char*, std::vector<std::uint8_t>> cases[] = {
        {"header only", cut(24)},
        {"half", cut(whole.size() / 2)},
        {"all but the last bytes", cut(whole.size() - 40)},
        {"scrambled after the header", scrambled},
    };
    std::string folder = freshFolder();
    // Each case is refused twice: once from memory through decode, then from a file through
    // fromFile, whose failure must write a log line naming the path.
    for (const auto& [what, bytes] : cases) {
        EXPECT_FALSE(Image::decode(bytes)) << what;
        std::string path = folder + "/" + what + ".heic";
        writeFile(path, std::string(bytes.begin(), bytes.end()));
        // The capture is created after writeFile and just before fromFile, so the text it searches
        // is gathered around this case's fromFile call.
        foundation::LogCapture capture;
        EXPECT_FALSE(Image::fromFile(path)) << what;
        EXPECT_NE(capture.text().find("Image: cannot decode " + path), std::string::npos) << what;
    }
}
