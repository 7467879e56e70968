/*
 * Sets up a libx264 encoder through FFmpeg and the frames fed to it. describeColor fills a
 * settings object's colour tags from a ColorMatrix. openH264Encoder rounds the picture size up to
 * even and opens the encoder. makeEncoderFrame then allocates frames at the opened encoder's size
 * and format. repeatEdgesIntoPadding copies the picture's last luma column and row into the extra
 * ones that rounding added. Failures come back as errors of the "media.h264" domain.
 */
#include "media/H264Encoder.h"

#include <algorithm>
#include <cstring>

namespace lumora::media {

namespace {

// x264 takes its average rate in whole kbit/s and refuses 0, so FFmpeg
// turns anything under 1000 bit/s into a failed open. Rates that low come
// from a few pictures spread over a long time (bytes over duration); this
// floor also leaves such pictures some detail.
constexpr int64_t kLowestBitRate = 64000;

// Codes of the "media.h264" domain.
enum class H264Error { NoPictureSize = 1, NoEncoder = 2, OutOfMemory = 3, Open = 4 };

foundation::Error encoderError(H264Error code, std::string message) {
    return {"media.h264", int(code), std::move(message)};
}

// Needs rows of at least width + 1 bytes; each row's last real pixel is copied one place to the
// right.
void repeatLastColumn(uint8_t* plane, int stride, int rows, int width) {
    for (int y = 0; y < rows; ++y) {
        uint8_t* row = plane + static_cast<ptrdiff_t>(y) * stride;
        row[width] = row[width - 1];
    }
}

// Copies rowBytes bytes of the last real row into the row below it.
void repeatLastRow(uint8_t* plane, int stride, int height, int rowBytes) {
    std::memcpy(plane + static_cast<ptrdiff_t>(height) * stride,
                plane + static_cast<ptrdiff_t>(height - 1) * stride, rowBytes);
}

} // namespace

foundation::Result<void> describeColor(H264EncoderSettings& settings, ColorMatrix matrix) {
    // The codec-less context only receives the tags that matrix.tag writes; its three colour
    // fields are then copied into the settings.
    ffmpeg::CodecContext tags(avcodec_alloc_context3(nullptr));
    if (!tags)
        return encoderError(H264Error::OutOfMemory,
                            "Out of memory while setting up the H.264 encoder.");
    matrix.tag(*tags);
    settings.colorSpace = tags->colorspace;
    settings.colorPrimaries = tags->color_primaries;
    settings.colorTransfer = tags->color_trc;
    return {};
}

int encodedDimension(int dimension) {
    // Adds one, then clears the low bit: 1921 becomes 1922, and 1080 stays 1080.
    return (dimension + 1) & ~1;
}

foundation::Result<ffmpeg::CodecContext> openH264Encoder(const H264EncoderSettings& settings) {
    if (settings.width <= 0 || settings.height <= 0)
        return encoderError(H264Error::NoPictureSize, "The video has no picture size.");
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        return encoderError(H264Error::NoEncoder, "No H.264 encoder is available.");
    ffmpeg::CodecContext context(avcodec_alloc_context3(codec));
    if (!context)
        return encoderError(H264Error::OutOfMemory,
                            "Out of memory while setting up the H.264 encoder.");
    AVCodecContext* c = context.get();
    // The encoder works at the even size, so frames from makeEncoderFrame carry it too.
    c->width = encodedDimension(settings.width);
    c->height = encodedDimension(settings.height);
    c->pix_fmt = settings.pixelFormat;
    c->color_range = settings.colorRange;
    c->colorspace = settings.colorSpace;
    c->color_primaries = settings.colorPrimaries;
    c->color_trc = settings.colorTransfer;
    c->time_base = settings.timeBase;
    c->framerate = settings.frameRate;
    c->sample_aspect_ratio = settings.sampleAspectRatio;
    if (settings.bitRate > 0)
        c->bit_rate = std::max(settings.bitRate, kLowestBitRate);
    if (settings.maxKeyFrameInterval && *settings.maxKeyFrameInterval > 0)
        c->gop_size = *settings.maxKeyFrameInterval;
    if (settings.globalHeader)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (settings.threads)
        c->thread_count = *settings.threads;
    AVDictionary* raw = nullptr;
    av_dict_set(&raw, "preset", settings.preset.c_str(), 0);
    if (settings.constantQuality)
        av_dict_set_int(&raw, "crf", *settings.constantQuality, 0);
    if (!settings.profile.empty())
        av_dict_set(&raw, "profile", settings.profile.c_str(), 0);
    // avcodec_open2 takes the options it uses out of the dictionary; whatever is left is freed on
    // the next line, whether or not the open succeeded.
    int status = avcodec_open2(c, codec, &raw);
    av_dict_free(&raw);
    if (status < 0)
        return encoderError(H264Error::Open, "The H.264 encoder could not be opened (" +
                                                 ffmpeg::errorText(status) + ").");
    return context;
}

foundation::Result<ffmpeg::Frame> makeEncoderFrame(const AVCodecContext& encoder) {
    ffmpeg::Frame frame = ffmpeg::makeFrame();
    if (!frame)
        return encoderError(H264Error::OutOfMemory, "Out of memory while encoding video.");
    frame->format = encoder.pix_fmt;
    frame->width = encoder.width;
    frame->height = encoder.height;
    frame->color_range = encoder.color_range;
    // An alignment of 0 lets FFmpeg choose one, so linesize may exceed the width.
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return encoderError(H264Error::OutOfMemory, "Out of memory while encoding video.");
    return frame;
}

void repeatEdgesIntoPadding(AVFrame& frame, int width, int height) {
    // Sizes of zero or below are skipped, because the helpers index width - 1 and height - 1.
    if (width <= 0 || height <= 0)
        return;
    // Only luma needs it: 4:2:0 chroma of an odd size already rounds up.
    if (frame.width > width)
        repeatLastColumn(frame.data[0], frame.linesize[0], height, width);
    if (frame.height > height)
        repeatLastRow(frame.data[0], frame.linesize[0], height, frame.width);
}

} // namespace lumora::media
