#pragma once

// Internal to the media module (FFmpeg types): the one place where an H.264
// encoder is set up, for the writer and the export alike.

#include "foundation/Error.h"
#include "media/ColorMatrix.h"
#include "media/FfmpegHandles.h"

#include <optional>
#include <string>

namespace lumora::media {

struct H264EncoderSettings {
    // The picture size; an odd edge is padded (see encodedDimension).
    int width = 0;
    int height = 0;
    AVPixelFormat pixelFormat = AV_PIX_FMT_YUV420P;
    AVColorRange colorRange = AVCOL_RANGE_UNSPECIFIED;
    AVColorSpace colorSpace = AVCOL_SPC_UNSPECIFIED;
    AVColorPrimaries colorPrimaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic colorTransfer = AVCOL_TRC_UNSPECIFIED;
    AVRational timeBase{1, 600};
    AVRational frameRate{0, 1};
    AVRational sampleAspectRatio{0, 1};
    // Average bits per second, raised to a small floor the encoder accepts;
    // 0 leaves the rate to `constantQuality`.
    int64_t bitRate = 0;
    std::optional<int> constantQuality; // x264's crf
    std::optional<int> maxKeyFrameInterval;
    std::string preset = "veryfast";
    std::string profile; // empty: the encoder's choice
    // Encoding threads; 0 lets the encoder choose, unset keeps FFmpeg's default.
    std::optional<int> threads;
    bool globalHeader = false;
};

// Tags the stream with the matrix and its primaries and transfer. x264
// writes them into the stream header, so they go in before it opens.
[[nodiscard]] foundation::Result<void> describeColor(H264EncoderSettings& settings,
                                                     ColorMatrix matrix);

// 4:2:0 pictures have even sizes: an odd edge grows by one line, which
// repeats the picture's last line, so nothing is cut off or moved.
int encodedDimension(int dimension);

[[nodiscard]] foundation::Result<ffmpeg::CodecContext>
openH264Encoder(const H264EncoderSettings& settings);

// An empty frame at the encoder's (even) size and format.
[[nodiscard]] foundation::Result<ffmpeg::Frame> makeEncoderFrame(const AVCodecContext& encoder);

// Fills the padding of a frame holding a `width` by `height` picture in its
// top left corner by repeating the picture's last column and row.
void repeatEdgesIntoPadding(AVFrame& frame, int width, int height);

} // namespace lumora::media
