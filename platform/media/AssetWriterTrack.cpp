/*
 * Encodes one track's frames and muxes the resulting packets into the shared output file.
 * addStream must run before any frame is sent, because it sets the stream and time base that
 * writePacket uses. send pushes a frame, or nullptr to drain, into the encoder, and writePackets
 * then writes every packet the encoder has ready.
 */
#include "media/AssetWriterTrack.h"

namespace lumora::media {

foundation::Result<void> AssetWriterTrack::flush() {
    // A track that never opened has no encoder to drain, so flushing it succeeds and does nothing.
    if (!isOpen())
        return {};
    return send(nullptr);
}

foundation::Result<void> AssetWriterTrack::addStream(AVFormatContext* output,
                                                     const AVCodecContext& encoder) {
    output_ = output;
    AVStream* stream = avformat_new_stream(output, nullptr);
    if (!stream)
        return writerError(WriterError::AddTrack, "Could not add a track.");
    // The muxer may change the stream's time base when it writes the header, so the encoder's own
    // time base is kept separately below.
    stream->time_base = encoder.time_base;
    if (avcodec_parameters_from_context(stream->codecpar, &encoder) < 0)
        return writerError(WriterError::OutOfMemory, "Out of memory.");
    encoderTimeBase_ = encoder.time_base;
    stream_ = stream;
    return {};
}

foundation::Result<void> AssetWriterTrack::send(const AVFrame* frame) {
    int status = avcodec_send_frame(codec_.get(), frame);
    // Draining twice makes the encoder answer AVERROR_EOF to the second null frame; that is
    // accepted, so repeated flushes are not errors.
    if (status < 0 && !(frame == nullptr && status == AVERROR_EOF))
        return writerError(WriterError::Encode,
                           "Encoding failed (" + ffmpeg::errorText(status) + ").");
    return writePackets();
}

foundation::Result<void> AssetWriterTrack::writePackets() {
    while (true) {
        int status = avcodec_receive_packet(codec_.get(), packet_.get());
        // EAGAIN means the encoder needs more input and EOF means it is drained; in both cases
        // every packet it had has been written.
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
            return {};
        if (status < 0)
            return writerError(WriterError::Encode,
                               "Encoding failed (" + ffmpeg::errorText(status) + ").");
        if (auto written = writePacket(*packet_); !written)
            return written;
    }
}

foundation::Result<void> AssetWriterTrack::writePacket(AVPacket& packet) {
    preparePacket(packet);
    // Packet times are converted from the encoder's time base to the one the muxer settled on for
    // the stream.
    av_packet_rescale_ts(&packet, encoderTimeBase_, stream_->time_base);
    packet.stream_index = stream_->index;
    // The interleaving writer takes over the packet's data and resets the packet, so packet_ can
    // be reused for the next receive.
    int status = av_interleaved_write_frame(output_, &packet);
    if (status < 0)
        return writerError(WriterError::Write,
                           "Writing the file failed (" + ffmpeg::errorText(status) + ").");
    // Set only after a successful write, so it records whether at least one packet reached the
    // file.
    wroteMedia_ = true;
    return {};
}

} // namespace lumora::media
