/*
 * Encodes appended pictures into one H.264 stream of an output container. open must run first. It
 * sizes the encoder from the input's settings, picks a time scale and frame rate from the first
 * sample times, and adds the stream with the input's display matrix. encode converts each time to
 * that scale and drops times that do not rise. It hands each picture to the encoder in place when
 * format and size already match, and converts it into an encoder frame otherwise. The last gap
 * between times becomes the duration stamped on packets.
 */
#include "media/VideoTrackWriter.h"

#include "media/ColorMatrix.h"
#include "media/DisplayMatrix.h"
#include "media/H264Encoder.h"
#include "media/PictureScaler.h"

#include <cmath>

namespace lumora::media {

namespace {

// Frees the heap-held shared pointer that keeps the pixel buffer alive while the encoder uses the
// frame's data.
void releasePicture(void* opaque, uint8_t*) {
    delete static_cast<std::shared_ptr<PixelBuffer>*>(opaque);
}

// Frame rates are estimated from the first two times: x264 plans its rate
// control per frame.
AVRational estimatedRate(const AssetWriterTrack::Start& start) {
    if (start.first.isNumeric() && start.second.isNumeric()) {
        // Without two numeric times a positive gap apart, the rate is 30 per second; av_d2q keeps
        // both terms within 100000, so a 1/25 s gap gives 25/1.
        double delta = (start.second - start.first).seconds();
        if (delta > 0)
            return av_d2q(1.0 / delta, 100000);
    }
    return AVRational{30, 1};
}

int32_t timescaleFor(const AssetWriterTrack::Start& start) {
    Time first = start.first.isNumeric() ? start.first : start.session;
    // With no numeric time the scale is 600. Doubling keeps every old tick a whole number of new
    // ticks, so 25 becomes 800.
    int32_t timescale = first.isNumeric() ? first.timescale : 600;
    // Very coarse timescales leave the muxer no room; keep exact multiples.
    while (timescale < 600 && timescale <= INT32_MAX / 2)
        timescale *= 2;
    return timescale;
}

} // namespace

VideoTrackWriter::VideoTrackWriter(const AssetWriterInput& input)
    : settings_(input.videoSettings()), transform_(input.transform()),
      pictureWidth_(static_cast<int>(std::lround(settings_.width))),
      pictureHeight_(static_cast<int>(std::lround(settings_.height))) {}

foundation::Result<void> VideoTrackWriter::open(AVFormatContext* output, const Start& start) {
    timescale_ = timescaleFor(start);
    AVRational rate = estimatedRate(start);
    H264EncoderSettings encoder;
    encoder.width = pictureWidth_;
    encoder.height = pictureHeight_;
    encoder.pixelFormat = AV_PIX_FMT_NV12;
    encoder.colorRange = encodedRange();
    if (!describeColor(encoder, ColorMatrix::forUntagged(encodedDimension(pictureHeight_))))
        return writerError(WriterError::OutOfMemory, "Out of memory.");
    encoder.timeBase = AVRational{1, timescale_};
    encoder.frameRate = rate;
    if (settings_.averageBitRate && *settings_.averageBitRate > 0)
        encoder.bitRate = static_cast<int64_t>(*settings_.averageBitRate);
    encoder.maxKeyFrameInterval = settings_.maxKeyFrameInterval;
    encoder.preset = settings_.preset;
    encoder.globalHeader = (output->oformat->flags & AVFMT_GLOBALHEADER) != 0;
    auto opened = openH264Encoder(encoder);
    if (!opened)
        return writerError(WriterError::EncoderOpen, "Could not start the video encoder (" +
                                                         opened.error().description() + ").");
    codec_ = std::move(opened.value());
    // Until a second picture arrives, packets last one frame at the estimated rate in the codec's
    // time base; 25 per second in a 1/600 base gives 24 ticks.
    frameDuration_ = av_rescale_q(1, av_inv_q(rate), codec_->time_base);
    auto added = addStream(output, *codec_);
    if (!added)
        return added;
    attachDisplayMatrix(stream_, transform_);
    return {};
}

foundation::Result<void> VideoTrackWriter::encode(const AssetWriterItem& item) {
    int64_t pts = item.time.convertScale(timescale_).value;
    // Two times that land on the same tick after conversion count as a repeat.
    if (pts <= lastPts_)
        return {}; // times must rise; a repeated time is dropped
    // Each gap after the first picture replaces the estimate, so the last packet carries the last
    // gap.
    if (lastPts_ != INT64_MIN)
        frameDuration_ = pts - lastPts_;
    lastPts_ = pts;
    auto frame = frameFor(item.picture);
    if (!frame)
        return frame.error();
    frame.value()->pts = pts;
    return send(frame.value().get());
}

void VideoTrackWriter::preparePacket(AVPacket& packet) {
    // The container takes the last picture's duration from its packet: give
    // it the interval between the last two pictures.
    if (frameDuration_ > 0)
        packet.duration = frameDuration_;
}

PixelFormat VideoTrackWriter::encodedFormat() const {
    return nv12Format(isFullRange(settings_.pixelFormat));
}

AVColorRange VideoTrackWriter::encodedRange() const {
    return isFullRange(encodedFormat()) ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
}

foundation::Result<ffmpeg::Frame>
VideoTrackWriter::frameFor(const std::shared_ptr<PixelBuffer>& picture) {
    // Only an exact match of format and size is passed without a copy; anything else is converted.
    if (picture->pixelFormat() == encodedFormat() && picture->width() == codec_->width &&
        picture->height() == codec_->height)
        return sharedFrame(picture);
    return convertedFrame(*picture);
}

// Hands the picture to the encoder without a copy; it is released when the
// encoder lets go of the frame.
foundation::Result<ffmpeg::Frame>
VideoTrackWriter::sharedFrame(const std::shared_ptr<PixelBuffer>& picture) {
    ffmpeg::Frame frame = ffmpeg::makeFrame();
    if (!frame)
        return writerError(WriterError::OutOfMemory, "Out of memory.");
    frame->format = AV_PIX_FMT_NV12;
    frame->width = codec_->width;
    frame->height = codec_->height;
    frame->color_range = encodedRange();
    auto owner = std::make_unique<std::shared_ptr<PixelBuffer>>(picture);
    // One read-only buffer of byteSize bytes from plane 0 carries the owner, and its free callback
    // deletes it.
    frame->buf[0] = av_buffer_create(const_cast<uint8_t*>(picture->planeData(0)),
                                     static_cast<int>(picture->byteSize()), releasePicture,
                                     owner.get(), AV_BUFFER_FLAG_READONLY);
    if (!frame->buf[0])
        return writerError(WriterError::OutOfMemory, "Out of memory.");
    // The owner is released only after the buffer exists; if creation fails, the unique pointer
    // still frees it.
    owner.release(); // the buffer owns it now
    frame->data[0] = const_cast<uint8_t*>(picture->planeData(0));
    frame->data[1] = const_cast<uint8_t*>(picture->planeData(1));
    frame->linesize[0] = picture->bytesPerRow(0);
    frame->linesize[1] = picture->bytesPerRow(1);
    return frame;
}

// Any other picture is converted to the asked size, in the top left corner
// of the encoder's frame.
foundation::Result<ffmpeg::Frame> VideoTrackWriter::convertedFrame(const PixelBuffer& picture) {
    auto frame = makeEncoderFrame(*codec_);
    if (!frame)
        return writerError(WriterError::OutOfMemory, "Out of memory.");
    AVFrame& out = *frame.value();
    // The picture keeps its own size; the encoder's extra line, if any, is
    // padding.
    PictureScaler::Setup setup{.sourceWidth = picture.width(),
                               .sourceHeight = picture.height(),
                               .sourceFormat = PictureScaler::formatOf(picture.pixelFormat()),
                               .sourceFullRange = isFullRange(picture.pixelFormat()),
                               .targetWidth = pictureWidth_,
                               .targetHeight = pictureHeight_,
                               .targetFormat = AV_PIX_FMT_NV12,
                               .targetFullRange = isFullRange(encodedFormat()),
                               .matrix = ColorMatrix::forUntagged(codec_->height),
                               .flags = SWS_BICUBIC,
                               .threads = 1};
    // Converts at the asked picture size with one thread, using bicubic filtering and a colour
    // matrix chosen from the encoder's height.
    if (!scaler_.scale(setup, PictureScaler::Input::of(picture), PictureScaler::Output::of(out)))
        return writerError(WriterError::Conversion, "Could not convert an appended picture.");
    repeatEdgesIntoPadding(out, pictureWidth_, pictureHeight_);
    return frame;
}

} // namespace lumora::media
