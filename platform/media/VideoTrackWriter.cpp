#include "media/VideoTrackWriter.h"

#include "media/DisplayMatrix.h"
#include "media/H264Encoder.h"

#include <cmath>

namespace lumora::media {

namespace {

void releasePicture(void* opaque, uint8_t*) {
    delete static_cast<std::shared_ptr<PixelBuffer>*>(opaque);
}

// The colour description written for a picture height.
void describeColour(H264EncoderSettings& encoder, int height) {
    bool hd = height >= 720;
    encoder.colorSpace = hd ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
    encoder.colorPrimaries = hd ? AVCOL_PRI_BT709 : AVCOL_PRI_SMPTE170M;
    encoder.colorTransfer = hd ? AVCOL_TRC_BT709 : AVCOL_TRC_SMPTE170M;
}

// BGRA or NV12 pictures of any size to full-range NV12 of the given size;
// the colour matrix follows the encoded height.
SwsContext* pictureScaler(SwsContext* cached, const PixelBuffer& picture, int width, int height,
                          int encodedHeight) {
    AVPixelFormat from =
        picture.pixelFormat() == PixelFormat::NV12FullRange ? AV_PIX_FMT_NV12 : AV_PIX_FMT_BGRA;
    SwsContext* sws =
        sws_getCachedContext(cached, picture.width(), picture.height(), from, width, height,
                             AV_PIX_FMT_NV12, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!sws)
        return nullptr;
    const int* coefficients =
        sws_getCoefficients(encodedHeight >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601);
    sws_setColorspaceDetails(sws, coefficients, 1, coefficients, 1, 0, 1 << 16, 1 << 16);
    return sws;
}

// Frame rates are estimated from the first two times: x264 plans its rate
// control per frame.
AVRational estimatedRate(const AssetWriterTrack::Start& start) {
    if (start.first.isNumeric() && start.second.isNumeric()) {
        double delta = (start.second - start.first).seconds();
        if (delta > 0)
            return av_d2q(1.0 / delta, 100000);
    }
    return AVRational{30, 1};
}

int32_t timescaleFor(const AssetWriterTrack::Start& start) {
    Time first = start.first.isNumeric() ? start.first : start.session;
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
    encoder.colorRange = AVCOL_RANGE_JPEG;
    describeColour(encoder, encodedDimension(pictureHeight_));
    encoder.timeBase = AVRational{1, timescale_};
    encoder.frameRate = rate;
    if (settings_.averageBitRate && *settings_.averageBitRate > 0)
        encoder.bitRate = static_cast<int64_t>(*settings_.averageBitRate);
    encoder.maxKeyFrameInterval = settings_.maxKeyFrameInterval;
    encoder.preset = settings_.preset;
    encoder.globalHeader = (output->oformat->flags & AVFMT_GLOBALHEADER) != 0;
    auto opened = openH264Encoder(encoder);
    if (!opened)
        return writerError(9, "Could not start the video encoder (" + opened.error().description() +
                                  ").");
    codec_ = std::move(opened.value());
    frameDuration_ = av_rescale_q(1, av_inv_q(rate), codec_->time_base);
    auto added = addStream(output);
    if (!added)
        return added;
    attachDisplayMatrix(stream_, transform_);
    return {};
}

foundation::Result<void> VideoTrackWriter::encode(const AssetWriterItem& item) {
    int64_t pts = item.time.convertScale(timescale_).value;
    if (pts <= lastPts_)
        return {}; // times must rise; a repeated time is dropped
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

foundation::Result<ffmpeg::Frame>
VideoTrackWriter::frameFor(const std::shared_ptr<PixelBuffer>& picture) {
    if (picture->pixelFormat() == PixelFormat::NV12FullRange && picture->width() == codec_->width &&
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
        return writerError(14, "Out of memory.");
    frame->format = AV_PIX_FMT_NV12;
    frame->width = codec_->width;
    frame->height = codec_->height;
    frame->color_range = AVCOL_RANGE_JPEG;
    auto owner = std::make_unique<std::shared_ptr<PixelBuffer>>(picture);
    frame->buf[0] = av_buffer_create(const_cast<uint8_t*>(picture->planeData(0)),
                                     static_cast<int>(picture->byteSize()), releasePicture,
                                     owner.get(), AV_BUFFER_FLAG_READONLY);
    if (!frame->buf[0])
        return writerError(14, "Out of memory.");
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
        return writerError(14, "Out of memory.");
    scaler_.reset(
        pictureScaler(scaler_.release(), picture, pictureWidth_, pictureHeight_, codec_->height));
    if (!scaler_)
        return writerError(15, "Could not convert an appended picture.");
    const uint8_t* planes[4] = {picture.planeData(0),
                                picture.planeCount() > 1 ? picture.planeData(1) : nullptr, nullptr,
                                nullptr};
    int strides[4] = {picture.bytesPerRow(0), picture.planeCount() > 1 ? picture.bytesPerRow(1) : 0,
                      0, 0};
    AVFrame& out = *frame.value();
    sws_scale(scaler_.get(), planes, strides, 0, picture.height(), out.data, out.linesize);
    repeatEdgesIntoPadding(out, pictureWidth_, pictureHeight_);
    return frame;
}

} // namespace lumora::media
