/*
 * Checks that ColorMatrix picks a matrix from a declared colour space or from the picture height,
 * and that it tags encoders to match. Also checks that PictureScaler converts NV12 to BGRA with
 * the matrix in its setup, follows a change of size or matrix on the same scaler, and refuses what
 * swscale cannot do. solid makes a one-colour full-range picture, toBgra builds a point-sampled
 * setup, and red reads one pixel's red byte.
 */
#include "media/PictureScaler.h"

#include "media/ColorMatrix.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace lumora;
using media::ColorMatrix;
using media::PictureScaler;
using media::PixelBuffer;
using media::PixelFormat;

namespace {

// One full-range colour all over.
std::shared_ptr<PixelBuffer> solid(int w, int h, uint8_t y, uint8_t cb, uint8_t cr) {
    auto p = PixelBuffer::make(w, h, PixelFormat::NV12FullRange);
    for (int row = 0; row < h; ++row)
        std::fill_n(p->planeData(0) + row * p->bytesPerRow(0), w, y);
    // The chroma plane holds one interleaved Cb, Cr pair per 2 by 2 block; planeWidth(1) counts
    // pairs, not bytes.
    for (int row = 0; row < p->planeHeight(1); ++row) {
        uint8_t* line = p->planeData(1) + row * p->bytesPerRow(1);
        for (int x = 0; x < p->planeWidth(1); ++x) {
            line[2 * x] = cb;
            line[2 * x + 1] = cr;
        }
    }
    return p;
}

// Point sampling copies the nearest source pixel, so a one-colour picture stays exactly one colour
// at any size.
PictureScaler::Setup toBgra(const PixelBuffer& from, int w, int h, ColorMatrix matrix) {
    return PictureScaler::Setup{
        .sourceWidth = from.width(),
        .sourceHeight = from.height(),
        .sourceFormat = AV_PIX_FMT_NV12,
        .targetWidth = w,
        .targetHeight = h,
        .targetFormat = AV_PIX_FMT_BGRA,
        .matrix = matrix,
        .flags = SWS_POINT,
    };
}

int red(const PixelBuffer& bgra, int x, int y) {
    // In BGRA byte order, offset 2 of each 4-byte pixel is red.
    return bgra.planeData(0)[y * bgra.bytesPerRow(0) + 4 * x + 2];
}

} // namespace

TEST(ColorMatrix, UntaggedPicturesFollowTheirHeight) {
    struct Case {
        int height;
        AVColorSpace expected;
    };
    // The switch comes at 720: 719 still gets SMPTE 170M, while 720 and taller get BT.709.
    for (Case c : {Case{90, AVCOL_SPC_SMPTE170M}, Case{576, AVCOL_SPC_SMPTE170M},
                   Case{719, AVCOL_SPC_SMPTE170M}, Case{720, AVCOL_SPC_BT709},
                   Case{1080, AVCOL_SPC_BT709}, Case{2160, AVCOL_SPC_BT709}}) {
        SCOPED_TRACE(c.height);
        EXPECT_EQ(ColorMatrix::forUntagged(c.height).colorSpace(), c.expected);
        // An unspecified colour space is treated exactly as an untagged picture of that height.
        EXPECT_EQ(ColorMatrix::of(AVCOL_SPC_UNSPECIFIED, c.height).colorSpace(), c.expected);
    }
}

TEST(ColorMatrix, ADeclaredMatrixWinsOverTheHeight) {
    EXPECT_EQ(ColorMatrix::of(AVCOL_SPC_BT709, 90).colorSpace(), AVCOL_SPC_BT709);
    EXPECT_EQ(ColorMatrix::of(AVCOL_SPC_SMPTE170M, 1080).colorSpace(), AVCOL_SPC_SMPTE170M);
    EXPECT_EQ(ColorMatrix::of(AVCOL_SPC_BT470BG, 1080).colorSpace(), AVCOL_SPC_BT470BG);
}

TEST(ColorMatrix, TagsEncodersWithTheMatchingPrimariesAndTransfer) {
    // Zeroed contexts, so every tag checked below comes from tag().
    AVCodecContext hd{}, sd{};
    ColorMatrix::forUntagged(1080).tag(hd);
    ColorMatrix::forUntagged(480).tag(sd);
    EXPECT_EQ(hd.colorspace, AVCOL_SPC_BT709);
    EXPECT_EQ(hd.color_primaries, AVCOL_PRI_BT709);
    EXPECT_EQ(hd.color_trc, AVCOL_TRC_BT709);
    EXPECT_EQ(sd.colorspace, AVCOL_SPC_SMPTE170M);
    EXPECT_EQ(sd.color_primaries, AVCOL_PRI_SMPTE170M);
    EXPECT_EQ(sd.color_trc, AVCOL_TRC_SMPTE170M);
}

TEST(PictureScaler, ConvertsWithTheMatrixItIsGiven) {
    // Full-range Y 128, Cr 200: red is 128 + 1.5748 * 72 under BT.709 and
    // 128 + 1.402 * 72 under BT.601.
    auto picture = solid(16, 8, 128, 128, 200);
    struct Case {
        ColorMatrix matrix;
        int red;
    };
    // 128 + 1.5748 × 72 = 241.4 and 128 + 1.402 × 72 = 228.9, giving 241 and 229.
    for (Case c :
         {Case{ColorMatrix::forUntagged(1080), 241}, Case{ColorMatrix::forUntagged(480), 229}}) {
        SCOPED_TRACE(c.red);
        PictureScaler scaler;
        auto out = PixelBuffer::make(16, 8, PixelFormat::BGRA);
        ASSERT_TRUE(scaler.scale(toBgra(*picture, 16, 8, c.matrix),
                                 PictureScaler::Input::of(*picture),
                                 PictureScaler::Output::of(*out)));
        // A tolerance of 2 allows for rounding inside the conversion.
        EXPECT_NEAR(red(*out, 5, 3), c.red, 2);
    }
}

TEST(PictureScaler, FollowsAChangeOfSizeOrMatrix) {
    PictureScaler scaler;
    auto small = solid(16, 8, 128, 128, 200);
    auto large = solid(64, 32, 128, 128, 200);
    struct Step {
        std::shared_ptr<PixelBuffer> picture;
        int width, height;
        ColorMatrix matrix;
        int red;
    };
    auto hd = ColorMatrix::forUntagged(1080), sd = ColorMatrix::forUntagged(480);
    // One scaler serves all four steps. The second step changes only the sizes, the third only the
    // matrix, and the fourth the sizes again, so each change must be noticed.
    for (const Step& s : {Step{small, 16, 8, hd, 241}, Step{large, 32, 16, hd, 241},
                          Step{large, 32, 16, sd, 229}, Step{small, 8, 4, sd, 229}}) {
        SCOPED_TRACE(std::to_string(s.picture->width()) + " to " + std::to_string(s.width));
        auto out = PixelBuffer::make(s.width, s.height, PixelFormat::BGRA);
        ASSERT_TRUE(scaler.scale(toBgra(*s.picture, s.width, s.height, s.matrix),
                                 PictureScaler::Input::of(*s.picture),
                                 PictureScaler::Output::of(*out)));
        // The bottom-right pixel shows that the whole target area was written with the step's
        // matrix.
        EXPECT_NEAR(red(*out, s.width - 1, s.height - 1), s.red, 2);
    }
}

TEST(PictureScaler, RefusesAConversionSwscaleCannotDo) {
    PictureScaler scaler;
    auto picture = solid(16, 8, 128, 128, 128);
    auto out = PixelBuffer::make(16, 8, PixelFormat::BGRA);
    // A height of 8 picks the SD matrix; the matrix does not matter here.
    auto setup = toBgra(*picture, 16, 8, ColorMatrix::forUntagged(8));
    // An absent source format cannot be converted, so scale must return false.
    setup.sourceFormat = AV_PIX_FMT_NONE;
    EXPECT_FALSE(
        scaler.scale(setup, PictureScaler::Input::of(*picture), PictureScaler::Output::of(*out)));
}
