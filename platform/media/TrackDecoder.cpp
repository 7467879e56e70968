/*
 * Reads one track of an asset's file, either as raw packets or as decoded frames. open gives each
 * decoder its own input, discards the other streams and opens a codec only when asked to decode.
 * setRange turns a time range into stream timestamps and seeks unless the input still stands at
 * its start. seekBefore may decode one frame ahead and park it in pending_, which nextFrame hands
 * out before decoding more. touched_ records that a read or seek has moved the input, and
 * demuxerDone_ that the file is read to its end, so the decoder is drained rather than fed.
 */
#include "media/TrackDecoder.h"

#include "media/Asset.h"
#include "media/AssetTrack.h"
#include "media/DecoderOpening.h"
#include "media/MediaInput.h"
#include "media/ReaderError.h"

#include <algorithm>
#include <string>

namespace lumora::media {

using foundation::Result;

namespace {

// A media time in a stream's time base, rounded down.
int64_t streamTimestamp(Time t, AVRational base) {
    // Infinities map to the int64 extremes and a non-numeric time to the lowest; PASS_MINMAX keeps
    // those extremes unscaled. Example: value 3003 at timescale 30000 in a 1/90000 base gives
    // 9009.
    if (t.isPositiveInfinity())
        return INT64_MAX;
    if (t.isNegativeInfinity() || !t.isNumeric())
        return INT64_MIN;
    return av_rescale_q_rnd(t.value, AVRational{1, t.timescale}, base,
                            AVRounding(AV_ROUND_DOWN | AV_ROUND_PASS_MINMAX));
}

} // namespace

TrackDecoder::~TrackDecoder() = default;

Result<std::unique_ptr<TrackDecoder>> TrackDecoder::open(const AssetTrack& track, bool decode) {
    auto asset = track.asset();
    if (!asset)
        return readerError(ReaderError::AssetGone, "The asset of the track is gone.");
    auto opened = MediaInput::open(asset->url().path());
    if (!opened)
        return opened.error();
    std::unique_ptr<TrackDecoder> d(new TrackDecoder());
    d->input_ = std::move(opened.value());
    AVFormatContext* context = d->input_->context();
    int index = track.streamIndex();
    if (index < 0 || unsigned(index) >= context->nb_streams)
        return readerError(ReaderError::TrackGone, "The track is not in the file any more.");
    // Only the track's stream is left undiscarded, so the demuxer can skip the packets of the
    // others.
    for (unsigned i = 0; i < context->nb_streams; ++i)
        context->streams[i]->discard = int(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    d->stream_ = context->streams[index];
    // Without decode, codec_ stays empty: nextPacket is the way to read, and seekBefore stops
    // right after the seek.
    if (decode) {
        if (auto opened = d->openCodec(); !opened)
            return opened.error();
    }
    return d;
}

Result<void> TrackDecoder::openCodec() {
    auto opened = openDecoder(*stream_);
    if (!opened)
        return opened.error();
    codec_ = std::move(opened.value());
    return {};
}

Result<void> TrackDecoder::setRange(TimeRange range) {
    bool fresh = !touched_;
    // INT64_MIN and INT64_MAX stand for an open start and end: a start at or below zero, and an
    // invalid or endless range.
    rangeStart_ = range.start.isNumeric() && range.start > Time::zero()
                      ? streamTimestamp(range.start, stream_->time_base)
                      : INT64_MIN;
    rangeEnd_ = range.isValid() && !range.duration.isPositiveInfinity()
                    ? streamTimestamp(range.end(), stream_->time_base)
                    : INT64_MAX;
    // A file just opened already stands at its beginning, and a seek there
    // could land past a transport stream's only key frame.
    int64_t streamStart = stream_->start_time != AV_NOPTS_VALUE ? stream_->start_time : 0;
    if (fresh && (rangeStart_ == INT64_MIN || rangeStart_ <= streamStart))
        return {};
    return seekBefore(rangeStart_ == INT64_MIN ? streamStart : rangeStart_);
}

// Seeks to a key frame at or before the start. With reordered frames a key
// frame's decode time can precede pictures of the group before it, so this
// steps further back until the first picture is not after the start.
Result<void> TrackDecoder::seekBefore(int64_t start) {
    touched_ = true;
    int64_t streamStart = stream_->start_time != AV_NOPTS_VALUE ? stream_->start_time : 0;
    // Half a second in the stream's time base, at least one tick; with base 1/90000 it is 45000,
    // and the retries aim 45000, 90000, then 180000 ticks before the start.
    int64_t step = std::max<int64_t>(1, av_rescale_q(1, AVRational{1, 2}, stream_->time_base));
    int64_t target = start;
    // After the sixteenth attempt the peeked frame stays pending even if it follows the start.
    for (int attempt = 0; attempt < 16; ++attempt) {
        // A target at or before the stream's start seeks to the start itself; nothing earlier
        // exists, so no peek is needed.
        bool fromTheTop = target <= streamStart;
        int status = input_->seekToKeyFrame(stream_->index, fromTheTop ? streamStart : target);
        if (status < 0)
            return readerError(ReaderError::Seek,
                               "Could not seek in the file (" + ffmpeg::errorText(status) + ").");
        if (codec_)
            avcodec_flush_buffers(codec_.get());
        demuxerDone_ = false;
        pending_.reset();
        if (!codec_ || fromTheTop)
            return {};
        // Peek at the first picture after the seek.
        auto first = decodeFrame();
        if (!first)
            return first.error();
        pending_ = std::move(first.value());
        // The peeked frame stays in pending_ for nextFrame; no frame means the stream ended after
        // the seek.
        if (!pending_ || pending_->best_effort_timestamp <= start)
            return {};
        target = start - step;
        step *= 2;
    }
    return {};
}

Result<AVPacket*> TrackDecoder::nextPacket() {
    touched_ = true;
    while (true) {
        // The previous packet is released first, so a returned packet is valid only until the next
        // call; a null packet means end of file.
        av_packet_unref(packet_.get());
        int status = input_->readPacket(packet_.get());
        if (status == AVERROR_EOF)
            return static_cast<AVPacket*>(nullptr);
        if (status < 0)
            return readerError(ReaderError::Read,
                               "Reading the file failed (" + ffmpeg::errorText(status) + ").");
        if (packet_->stream_index == stream_->index)
            return packet_.get();
    }
}

Result<ffmpeg::Frame> TrackDecoder::nextFrame() {
    if (pending_)
        return std::move(pending_);
    return decodeFrame();
}

Result<ffmpeg::Frame> TrackDecoder::decodeFrame() {
    touched_ = true;
    while (true) {
        int status = avcodec_receive_frame(codec_.get(), frame_.get());
        if (status == 0) {
            ffmpeg::Frame decoded = ffmpeg::makeFrame();
            av_frame_move_ref(decoded.get(), frame_.get());
            if (auto usable = refuseOversizedPicture(decoded->width, decoded->height); !usable)
                return usable.error();
            if (decoded->best_effort_timestamp == AV_NOPTS_VALUE)
                decoded->best_effort_timestamp = decoded->pts;
            return decoded;
        }
        // An empty frame signals the end: the codec is drained, or it wants input the file no
        // longer has.
        if (status == AVERROR_EOF || (status == AVERROR(EAGAIN) && demuxerDone_))
            return ffmpeg::Frame();
        if (status != AVERROR(EAGAIN))
            return readerError(ReaderError::Decode,
                               "Decoding failed (" + ffmpeg::errorText(status) + ").");
        if (auto fed = feedDecoder(); !fed)
            return fed.error();
    }
}

Result<void> TrackDecoder::feedDecoder() {
    int status = input_->readPacket(packet_.get());
    if (status == AVERROR_EOF) {
        demuxerDone_ = true;
        // A null packet starts draining, after which the codec returns the frames it holds and
        // then end of file.
        avcodec_send_packet(codec_.get(), nullptr);
        return {};
    }
    if (status < 0)
        return readerError(ReaderError::Read,
                           "Reading the file failed (" + ffmpeg::errorText(status) + ").");
    // A damaged packet is refused by the decoder, which resynchronises at
    // the next one.
    if (packet_->stream_index == stream_->index)
        avcodec_send_packet(codec_.get(), packet_.get());
    // Packets of other streams are dropped, and a sent packet is released since the decoder keeps
    // its own reference.
    av_packet_unref(packet_.get());
    return {};
}

} // namespace lumora::media
