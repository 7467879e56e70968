// Run under the sanitizer preset these show their faults: undefined
// behaviour aborts the test, and a leak fails it at exit.

#include "media/DecodedPictureConverter.h"
#include "media/PictureScaler.h"

extern "C" {
#include <libavutil/cpu.h>
}

#include <cstring>
#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::media;

namespace {

// A grey-blue 4:2:0 picture, 8 or 10 bits.
ffmpeg::Frame pictureFrame(AVPixelFormat format, int width, int height) {
    // Builds a 4:2:0 frame of the given format and size, filled with one colour.
    ffmpeg::Frame frame = ffmpeg::makeFrame();
    frame->format = format;
    frame->width = width;
    frame->height = height;
    // An alignment of 0 lets ffmpeg choose the buffer alignment, so rows may be padded past the
    // width.
    EXPECT_GE(av_frame_get_buffer(frame.get(), 0), 0);
    bool tenBits = format == AV_PIX_FMT_YUV420P10LE;
    for (int plane = 0; plane < 3; ++plane) {
        // Chroma planes are half size rounded up: 64 by 36 gives 32 by 18, and a width of 5 would
        // give 3.
        int rows = plane ? (height + 1) / 2 : height, columns = plane ? (width + 1) / 2 : width;
        int value = plane == 2 ? 0x70 : 0x90;
        for (int y = 0; y < rows; ++y) {
            uint8_t* row = frame->data[plane] + y * frame->linesize[plane];
            for (int x = 0; x < columns; ++x) {
                if (tenBits)
                    reinterpret_cast<uint16_t*>(row)[x] = uint16_t(value << 2);
                else
                    row[x] = uint8_t(value);
            }
        }
    }
    return frame;
}

// memcpy bypasses enum conversion, so numbers outside an enum's named values can be stored. The
// static_assert requires the field to be exactly int-sized.
template <class Field> void fillWithNumber(Field& field, int number) {
    static_assert(sizeof(Field) == sizeof(int));
    std::memcpy(&field, &number, sizeof number);
}

} // namespace

TEST(PictureConversionHardening, ColourFieldsOutsideFfmpegsEnumsCountAsUndeclared) {
    auto undeclared = pictureFrame(AV_PIX_FMT_YUV420P, 64, 36);
    auto odd = pictureFrame(AV_PIX_FMT_YUV420P, 64, 36);
    // What a damaged stream can leave in a decoded frame.
    fillWithNumber(odd->colorspace, 0x7fff);
    fillWithNumber(odd->color_trc, -3);
    fillWithNumber(odd->color_primaries, 1000);
    fillWithNumber(odd->color_range, 77);
    // Two separate converters, so nothing set up for one frame carries over to the other.
    DecodedPictureConverter expected(PixelFormat::BGRA), converter(PixelFormat::BGRA);
    auto plain = expected.convert(*undeclared);
    auto converted = converter.convert(*odd);
    ASSERT_TRUE(plain && converted);
    const PixelBuffer &a = *plain.value(), &b = *converted.value();
    // Compares only the 64 × 4 bytes of each row, ignoring any padding past the width.
    for (int y = 0; y < 36; ++y)
        EXPECT_EQ(std::memcmp(a.planeData(0) + y * a.bytesPerRow(0),
                              b.planeData(0) + y * b.bytesPerRow(0), 64 * 4),
                  0)
            << "row " << y;
}

TEST(PictureConversionHardening, SettingUpOnOneCpuLeavesNothingBehind) {
    // As a process started on one CPU sees it.
    av_cpu_force_count(1);
    auto source = pictureFrame(AV_PIX_FMT_YUV420P10LE, 64, 36);
    // The target differs in both size and format from the source, so scaling and conversion happen
    // together.
    auto target = PixelBuffer::make(48, 28, PixelFormat::NV12FullRange);
    // Untagged heights of 1080 and 36 choose the HD and SD matrices respectively.
    auto hd = ColorMatrix::forUntagged(1080), sd = ColorMatrix::forUntagged(36);
    for (auto transfer : {Transfer::Sdr, Transfer::Hlg}) {
        for (auto matrix : {sd, hd}) {
            // A fresh scaler for each of the four combinations, so each one is set up and
            // destroyed inside the loop.
            PictureScaler scaler;
            PictureScaler::Setup setup{.sourceWidth = 64,
                                       .sourceHeight = 36,
                                       .sourceFormat = AV_PIX_FMT_YUV420P10LE,
                                       .targetWidth = 48,
                                       .targetHeight = 28,
                                       .targetFormat = AV_PIX_FMT_NV12,
                                       .matrix = matrix,
                                       .transfer = transfer,
                                       .primaries = Primaries::Bt2020,
                                       .targetMatrix = sd};
            EXPECT_TRUE(scaler.scale(setup, PictureScaler::Input::of(*source),
                                     PictureScaler::Output::of(*target)));
        }
    }
    // Zero returns ffmpeg to counting CPUs itself for the tests that follow.
    av_cpu_force_count(0);
}
