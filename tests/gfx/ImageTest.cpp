/*
 * Tests Image from its public calls. The pictures are built in memory with makePicture and
 * solidPicture, encoded to JPEG or PNG, then decoded back and compared byte for byte or by mean
 * channel error. EXIF orientation is checked both recorded and applied. Each of the eight
 * orientations is checked through upright() and through drawing into a GraphicsContext, and the
 * two results must match. Named pictures are read from a bundle built in a sandbox folder,
 * including how the cache shares or drops their decoded pixels.
 */
#include "gfx/Image.h"

#include "foundation/Bundle.h"
#include "gfx/GraphicsContext.h"
#include "testing/TestPictures.h"
#include "testing/TestSandbox.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::gfx;
using namespace lumora::testing;

namespace {

// A photo-like picture: smooth gradients plus a little texture.
Image naturalPicture() {
    // Channels stay in byte range for the 96 by 64 size: red runs from 40 to 230, green from 30 to
    // 219, and blue stays within 60 of 128.
    return makePicture(96, 64, [](int x, int y) {
        auto r = std::uint8_t(40 + x * 2);
        auto g = std::uint8_t(30 + y * 3);
        auto b = std::uint8_t(128 + 60 * std::sin(x * 0.3) * std::cos(y * 0.2));
        return Rgba8{r, g, b, 255};
    });
}

double meanError(const Image& a, const Image& b) {
    // Averages the absolute difference over every RGBA byte, alpha included. The two pictures must
    // have the same pixel size, which each caller asserts before calling.
    auto pa = a.rgbaPixels(), pb = b.rgbaPixels();
    double total = 0;
    for (std::size_t i = 0; i < pa.size(); ++i)
        total += std::abs(int(pa[i]) - int(pb[i]));
    return total / double(pa.size());
}

// A JPEG with an EXIF block carrying the orientation code, spliced in after SOI.
std::vector<std::uint8_t> withExifOrientation(std::vector<std::uint8_t> jpeg, int code) {
    std::vector<std::uint8_t> tiff = {'M',  'M',
                                      0,    42,
                                      0,    0,
                                      0,    8, // header, IFD0 at 8
                                      0,    1, // one entry
                                      0x01, 0x12,
                                      0,    3,
                                      0,    0,
                                      0,    1, // orientation, SHORT, 1
                                      0,    std::uint8_t(code),
                                      0,    0, // value
                                      0,    0,
                                      0,    0}; // no next IFD
    std::vector<std::uint8_t> payload = {'E', 'x', 'i', 'f', 0, 0};
    payload.insert(payload.end(), tiff.begin(), tiff.end());
    // The segment length counts its own two length bytes but not the marker. The 6-byte Exif
    // header plus the 26-byte TIFF block makes 32, so the length is 34.
    std::size_t length = payload.size() + 2;
    std::vector<std::uint8_t> segment = {0xFF, 0xE1, std::uint8_t(length >> 8),
                                         std::uint8_t(length & 0xFF)};
    segment.insert(segment.end(), payload.begin(), payload.end());
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

} // namespace

TEST(Image, EmptyPictureHasNoPixelsAndEncodesToNothing) {
    Image empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.size(), (Size{0, 0}));
    EXPECT_EQ(empty.pixelWidth(), 0);
    EXPECT_FALSE(empty.jpegData(1.0).has_value());
    EXPECT_FALSE(empty.pngData().has_value());
    EXPECT_TRUE(empty.upright().isEmpty());
    // Pixels that do not match the size never make a picture.
    std::vector<std::uint8_t> tooShort(4 * 4 * 4 - 1);
    // 63 bytes is one short of the 4 * 4 * 4 a 4 by 4 RGBA picture needs. A zero width with no
    // bytes is refused as well.
    EXPECT_TRUE(Image::fromPixels(4, 4, tooShort).isEmpty());
    EXPECT_TRUE(Image::fromPixels(0, 4, {}).isEmpty());
}

TEST(Image, JpegAtHalfQualityIsSmallerAndBothStayCloseToTheSource) {
    Image source = naturalPicture();
    auto full = source.jpegData(1.0);
    auto half = source.jpegData(0.5);
    ASSERT_TRUE(full && half);
    // Lower quality must shrink the file, yet each decode keeps the 96 by 64 size and stays under
    // its mean error bound: 1.5 at full quality and 4.0 at half.
    EXPECT_LT(half->size(), full->size());
    struct Case {
        const std::vector<std::uint8_t>& bytes;
        double maxMeanError;
    } cases[] = {{*full, 1.5}, {*half, 4.0}};
    for (const Case& c : cases) {
        auto decoded = Image::decode(c.bytes);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->pixelWidth(), 96);
        EXPECT_EQ(decoded->pixelHeight(), 64);
        EXPECT_LT(meanError(*decoded, source), c.maxMeanError);
    }
}

TEST(Image, PngRoundTripKeepsEveryPixelIncludingPartialAlpha) {
    Image source = makePicture(
        17, 9,
        [](int x, int y) {
            // Alpha steps by 37 across and by 11 down, modulo 256, which gives many partial alpha
            // values. Each colour channel is then scaled by alpha / 255, so no channel ever
            // exceeds alpha.
            auto a = std::uint8_t((x * 37 + y * 11) % 256);
            auto scaled = [&](int v) { return std::uint8_t(v * a / 255); }; // premultiplied
            return Rgba8{scaled(x * 15), scaled(y * 28), scaled(200), a};
        },
        2);
    auto png = source.pngData();
    ASSERT_TRUE(png);
    // Decoding at scale 2 must give back exactly the same bytes, and a size of 17 by 9 pixels
    // divided by 2, which is 8.5 by 4.5 points.
    auto decoded = Image::decode(*png, 2);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->rgbaPixels(), source.rgbaPixels());
    EXPECT_EQ(decoded->size(), (Size{8.5, 4.5}));
}

TEST(Image, DecodeRefusesBytesThatAreNoPicture) {
    std::vector<std::uint8_t> junk = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_FALSE(Image::decode(junk));
    EXPECT_FALSE(Image::decode({}));
    // A valid PNG cut to half its length must be refused too, as must a path that does not exist.
    auto png = *solidPicture(8, 8, kRed).pngData();
    png.resize(png.size() / 2);
    EXPECT_FALSE(Image::decode(png));
    EXPECT_FALSE(Image::fromFile("/nonexistent/picture.png"));
}

TEST(Image, ExifOrientationIsRecordedByDefaultAndAppliedOnRequest) {
    // Left half red, right half blue; tagged "turn a quarter clockwise".
    Image stored = makePicture(32, 16, [](int x, int) { return x < 16 ? kRed : kBlue; });
    auto jpeg = withExifOrientation(*stored.jpegData(1.0), 6);

    auto recorded = Image::decode(jpeg);
    ASSERT_TRUE(recorded);
    // By default the tag is only recorded. The pixels stay 32 wide as stored, while size() already
    // reports the upright 16 by 32 points.
    EXPECT_EQ(recorded->orientation(), ImageOrientation::Right);
    EXPECT_EQ(recorded->pixelWidth(), 32);
    EXPECT_EQ(recorded->size(), (Size{16, 32}));

    auto applied = Image::decode(jpeg, 1, OrientationHandling::Apply);
    ASSERT_TRUE(applied);
    EXPECT_EQ(applied->orientation(), ImageOrientation::Up);
    EXPECT_EQ(applied->pixelWidth(), 16);
    EXPECT_EQ(applied->pixelHeight(), 32);
    // The left of the stored bitmap is now the top.
    EXPECT_LE(distance(applied->pixel(8, 4), kRed), 8);
    EXPECT_LE(distance(applied->pixel(8, 28), kBlue), 8);
}

TEST(Image, EachOrientationPutsTheFirstStoredPixelInItsCorner) {
    // 3 x 2 bitmap, only pixel (0, 0) red.
    Image bitmap = makePicture(3, 2, [](int x, int y) { return x == 0 && y == 0 ? kRed : kWhite; });
    struct Case {
        ImageOrientation orientation;
        int x, y; // where the red pixel lands in the upright picture
    } cases[] = {
        {ImageOrientation::Up, 0, 0},           {ImageOrientation::UpMirrored, 2, 0},
        {ImageOrientation::Down, 2, 1},         {ImageOrientation::DownMirrored, 0, 1},
        {ImageOrientation::Right, 1, 0},        {ImageOrientation::Left, 0, 2},
        {ImageOrientation::LeftMirrored, 0, 0}, {ImageOrientation::RightMirrored, 1, 2},
    };
    // For Right, the upright picture is 2 wide and 3 tall, and the stored top-left pixel lands at
    // the top right, (1, 0). For LeftMirrored it stays at (0, 0).
    for (const Case& c : cases) {
        SCOPED_TRACE(exifCode(c.orientation));
        Image tagged = bitmap.withScale(1, c.orientation);
        Image up = tagged.upright();
        bool sideways = swapsAxes(c.orientation);
        ASSERT_EQ(up.pixelWidth(), sideways ? 2 : 3);
        // Sideways cases change the pixel shape, but size() still matches because the tagged image
        // already reports its upright size.
        EXPECT_EQ(up.size(), tagged.size());
        EXPECT_EQ(up.pixel(c.x, c.y), kRed);
        // Drawing applies the same orientation as upright().
        auto context = GraphicsContext::imageContext(tagged.size(), false, 1);
        ASSERT_TRUE(context);
        context->drawImage(tagged, Rect({0, 0}, tagged.size()));
        // The drawn bytes must equal those of upright() exactly, with no tolerance, so both paths
        // must map each orientation the same way.
        EXPECT_EQ(context->makeImage().rgbaPixels(), up.rgbaPixels());
    }
}

TEST(Image, StraightPixelsArePremultipliedAndReadBack) {
    std::vector<std::uint8_t> straight = {255, 128, 0, 128, 10, 20, 30, 0};
    Image image = Image::fromStraightPixels(2, 1, straight);
    // Straight (255, 128, 0) at alpha 128 becomes 255 * 128 / 255 = 128, 128 * 128 / 255, which is
    // about 64, and 0. The second pixel's alpha of 0 turns its colour into all zeros.
    EXPECT_EQ(image.pixel(0, 0), (Rgba8{128, 64, 0, 128}));
    EXPECT_EQ(image.pixel(1, 0), kClear);
    auto back = image.straightRgbaPixels();
    // Reading back divides by alpha again, so 128 at alpha 128 returns 255 in the first channel.
    EXPECT_EQ(back[0], 255);
    EXPECT_EQ(back[3], 128);
    EXPECT_EQ(image.pixel(5, 5), kClear); // outside reads transparent
}

TEST(Image, NamedPicturesComeFromTheResourcesAtTheirScale) {
    namespace fs = std::filesystem;
    lumora::testing::TestSandbox sandbox;
    auto dir = fs::path(sandbox.path());
    auto write = [&](const std::string& file, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(dir / file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    write("icon@2x.png", *solidPicture(8, 8, kRed).pngData());
    write("icon.png", *solidPicture(4, 4, kBlue).pngData());
    write("photo.jpg", *solidPicture(6, 3, kWhite).jpegData(1));
    // This file holds only the start of a PNG signature, so the entry exists but cannot decode.
    write("damaged.png", {0x89, 'P', 'N', 'G'});
    foundation::Bundle bundle(foundation::Url::fileUrl(dir.string(), true));

    auto icon = Image::named("icon", bundle);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->scale(), 2);
    EXPECT_EQ(icon->size(), (Size{4, 4}));
    EXPECT_EQ(icon->pixel(0, 0), kRed);
    // photo resolves to photo.jpg even though no extension is given.
    auto photo = Image::named("photo", bundle);
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->size(), (Size{6, 3}));
    // Each of these must give nothing: a name with no file, a file that fails to decode, an empty
    // name, and a name that climbs out of the bundle directory.
    for (const char* missing : {"nothing", "damaged", "", "../lumora-gfx-named/icon"})
        EXPECT_FALSE(Image::named(missing, bundle)) << missing;
}

// Small named pictures stay decoded; a large one is shared while held and
// gone once nobody holds it, so a screen that showed it leaves no trace.
TEST(Image, NamedPicturesAreKeptOnlyWhenSmall) {
    namespace fs = std::filesystem;
    lumora::testing::TestSandbox sandbox;
    auto dir = fs::path(sandbox.path());
    auto write = [&](const std::string& file, const Image& picture) {
        auto bytes = *picture.pngData();
        std::ofstream(dir / file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    write("small.png", solidPicture(16, 16, kRed));
    write("large.png", solidPicture(1200, 1000, kBlue)); // 4.8 MB decoded
    foundation::Bundle bundle(foundation::Url::fileUrl(dir.string(), true));

    auto small = Image::named("small", bundle);
    ASSERT_TRUE(small);
    // Its only other holder is the cache, which keeps it.
    EXPECT_FALSE(Image::releasePixels(std::move(*small)));

    auto large = Image::named("large", bundle);
    auto again = Image::named("large", bundle);
    ASSERT_TRUE(large && again);
    // Two lookups made while the first result is alive share the same native data, so the large
    // file is decoded only once.
    EXPECT_EQ(large->nativeData(), again->nativeData()); // one decode while held
    again.reset();
    // Nobody but this holder: the cache kept no reference of its own.
    auto pixels = Image::releasePixels(std::move(*large));
    ASSERT_TRUE(pixels);
    // 1200 by 1000 pixels at four bytes each comes to 4,800,000 bytes.
    EXPECT_EQ(pixels->size(), 1200u * 1000u * 4u);
    // After the release, looking the name up again decodes the file anew and still gives blue
    // pixels.
    auto decodedAgain = Image::named("large", bundle);
    ASSERT_TRUE(decodedAgain);
    EXPECT_EQ(decodedAgain->pixel(0, 0), kBlue);
}
