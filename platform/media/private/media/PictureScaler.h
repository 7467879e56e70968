#pragma once

#include "media/ColorMatrix.h"
#include "media/FfmpegHandles.h"
#include "media/PictureColor.h"
#include "media/PixelBuffer.h"

#include <optional>

namespace lumora::media {

class ToneMapper;

// The one picture conversion of the media layer: size, pixel format, range
// and matrix, and high dynamic range pictures (HLG or PQ) tone-mapped to
// SDR BT.709 (see ToneMapper). What it hands out is always SDR. Its
// contexts are made on first use and kept while the set-up stays the same,
// so a stream of like pictures costs one set-up.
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
        ColorMatrix matrix; // the source's
        int flags = SWS_BICUBIC;
        // Bands of rows for the tone mapping (0: one per core); swscale
        // itself works on the calling thread.
        int threads = 0;
        // The source's transfer and primaries: HLG or PQ pictures come out
        // SDR BT.709.
        Transfer transfer = Transfer::Sdr;
        Primaries primaries = Primaries::Bt709;
        // The target's matrix when it differs from the source's; an HDR
        // source's target takes the one its height calls for when unset.
        std::optional<ColorMatrix> targetMatrix = std::nullopt;

        ColorMatrix outputMatrix() const;

        friend bool operator==(const Setup&, const Setup&) = default;
        friend auto operator<=>(const Setup&, const Setup&) = default;
    };

    // What a decoded frame is converted into.
    struct Target {
        int width = 0;
        int height = 0;
        AVPixelFormat format = AV_PIX_FMT_NONE;
        bool fullRange = false;
        ColorMatrix matrix;
    };
    // The set-up for a decoded frame with the colour it declares.
    static Setup forDecoded(const AVFrame& frame, const Target& target, int flags, int threads = 0);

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
    // false when this conversion cannot be done.
    [[nodiscard]] bool scale(const Setup& setup, const Input& in, const Output& out);

private:
    // One swscale step, or two through R'G'B' where the matrix changes
    // between Y'CbCr pictures (swscale keeps a Y'CbCr matrix as it is), or
    // the tone mapping (after a swscale step to 16-bit 4:2:0 at the target's
    // size when the source needs one).
    enum class Route { Direct, ThroughRgb, ToneMapped };

    [[nodiscard]] bool prepare(const Setup& setup);
    [[nodiscard]] bool prepareToneMapping(const Setup& setup);
    [[nodiscard]] bool prepareThroughRgb(const Setup& setup);
    [[nodiscard]] bool makeMiddle(AVPixelFormat format, int width, int height);
    [[nodiscard]] bool toneMap(const Input& in, const Output& out);

    Route route_ = Route::Direct;
    ffmpeg::Sws first_;
    ffmpeg::Sws second_;
    ffmpeg::Frame middle_; // between two steps
    const ToneMapper* toneMapper_ = nullptr;
    std::optional<Setup> setup_;
};

} // namespace lumora::media
