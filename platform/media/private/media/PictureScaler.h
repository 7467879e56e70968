#pragma once

#include "media/ColorMatrix.h"
#include "media/FfmpegHandles.h"
#include "media/PixelBuffer.h"

#include <optional>

namespace lumora::media {

// Converts pictures between sizes and pixel formats with swscale. The
// context is made on first use and kept while the geometry, formats, ranges
// and matrix stay the same, so a stream of like pictures costs one set-up.
class PictureScaler {
public:
    struct Setup {
        int sourceWidth = 0;
        int sourceHeight = 0;
        AVPixelFormat sourceFormat = AV_PIX_FMT_NONE;
        bool sourceFullRange = true;
        int targetWidth = 0;
        int targetHeight = 0;
        AVPixelFormat targetFormat = AV_PIX_FMT_NONE;
        bool targetFullRange = true;
        ColorMatrix matrix;
        int flags = SWS_BICUBIC;
        int threads = 0; // 0: as many as swscale sees fit

        friend bool operator==(const Setup&, const Setup&) = default;
        friend auto operator<=>(const Setup&, const Setup&) = default;
    };

    // The planes a conversion reads: a whole picture or a window into one.
    struct Input {
        const uint8_t* data[4] = {};
        int stride[4] = {};
        static Input of(const PixelBuffer& picture);
        static Input of(const AVFrame& frame);
    };
    // The planes a conversion writes.
    struct Output {
        uint8_t* data[4] = {};
        int stride[4] = {};
        static Output of(PixelBuffer& picture);
        static Output of(AVFrame& frame);
    };

    // The FFmpeg format of one of our pixel formats.
    static AVPixelFormat formatOf(PixelFormat format);

    // Converts a whole source picture (sourceHeight rows) into the target;
    // false when swscale cannot do this conversion.
    [[nodiscard]] bool scale(const Setup& setup, const Input& in, const Output& out);

private:
    [[nodiscard]] bool prepare(const Setup& setup);

    ffmpeg::Sws context_;
    std::optional<Setup> setup_;
};

} // namespace lumora::media
