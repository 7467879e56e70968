#include "media/AssetWriterTrack.h"

namespace lumora::media {

foundation::Error writerError(int code, std::string message) {
    return {"media.writer", code, std::move(message)};
}

foundation::Result<void> AssetWriterTrack::flush() {
    if (!isOpen())
        return {};
    return send(nullptr);
}

foundation::Result<void> AssetWriterTrack::addStream(AVFormatContext* output) {
    output_ = output;
    AVStream* stream = avformat_new_stream(output, nullptr);
    if (!stream)
        return writerError(10, "Could not add a track.");
    stream->time_base = codec_->time_base;
    if (avcodec_parameters_from_context(stream->codecpar, codec_.get()) < 0)
        return writerError(14, "Out of memory.");
    stream_ = stream;
    return {};
}

foundation::Result<void> AssetWriterTrack::send(const AVFrame* frame) {
    int status = avcodec_send_frame(codec_.get(), frame);
    if (status < 0 && !(frame == nullptr && status == AVERROR_EOF))
        return writerError(12, "Encoding failed (" + ffmpeg::errorText(status) + ").");
    return writePackets();
}

foundation::Result<void> AssetWriterTrack::writePackets() {
    while (true) {
        int status = avcodec_receive_packet(codec_.get(), packet_.get());
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
            return {};
        if (status < 0)
            return writerError(12, "Encoding failed (" + ffmpeg::errorText(status) + ").");
        preparePacket(*packet_);
        av_packet_rescale_ts(packet_.get(), codec_->time_base, stream_->time_base);
        packet_->stream_index = stream_->index;
        status = av_interleaved_write_frame(output_, packet_.get());
        if (status < 0)
            return writerError(13, "Writing the file failed (" + ffmpeg::errorText(status) + ").");
        wroteMedia_ = true;
    }
}

} // namespace lumora::media
