/*
 * Builds the packet sources an export pulls from, one per output stream. PacketCopy passes source
 * packets through unchanged, AacTranscode decodes and re-encodes sound, and H264Encode encodes
 * pictures from any VideoFrameSource, with SegmentPictures decoding a track's segments for it.
 * Each source walks its composition track's segments in order and opens one source file at a time
 * through OpenSegment. It keeps only each segment's source range and shifts its times so the
 * segment starts at its compositionRange.start. The make functions run prepare before handing a
 * source out, so describe and timeBase are ready before the first next, which gives true with a
 * packet, false once the track has ended, or an error.
 */
#include "media/ExportTrackSources.h"

#include "media/AacEncoder.h"
#include "media/AssetTrack.h"
#include "media/AudioDecoder.h"
#include "media/CompositionTrack.h"
#include "media/DecoderOpening.h"
#include "media/ExportError.h"
#include "media/H264Encoder.h"
#include "media/MediaInput.h"
#include "media/PictureColor.h"
#include "media/PictureScaler.h"
#include "media/PictureSizeLimit.h"
#include "media/ReaderError.h"

#include <cmath>
#include <deque>
#include <limits>
#include <vector>

extern "C" {
#include <libavutil/imgutils.h>
}

namespace lumora::media {

using foundation::Error;
using foundation::Result;
using Segment = CompositionTrack::Segment;

namespace {

int64_t ticks(const Time& t, AVRational base) {
    // Converts value/timescale into units of base, rounding to the nearest value with halves away
    // from zero, and passes INT64_MIN and INT64_MAX through unchanged. For example, 1.5 s given as
    // 3/2 becomes 135000 in 1/90000.
    return av_rescale_q_rnd(t.value, AVRational{1, t.timescale}, base,
                            static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

// One segment's source stream, opened for reading.
struct OpenSegment {
    // The stream below points into this input's format context, so it is valid only while input
    // lives.
    std::unique_ptr<MediaInput> input;
    AVStream* stream = nullptr;
    int64_t start = 0; // source range, in the stream's time base
    int64_t end = 0;
    bool fromTrackStart = false;

    static Result<OpenSegment> open(const Segment& segment) {
        auto input = MediaInput::open(segment.sourceUrl.path());
        if (!input)
            return input.error();
        OpenSegment s;
        s.input = std::move(input.value());
        AVFormatContext* context = s.input->context();
        // A stream index that the file does not have is reported as SourceGone rather than read
        // out of bounds.
        if (segment.sourceStreamIndex < 0 ||
            segment.sourceStreamIndex >= static_cast<int>(context->nb_streams))
            return exportError(ExportError::SourceGone, "The source track of " +
                                                            segment.sourceUrl.lastPathComponent() +
                                                            " is gone.");
        s.stream = context->streams[segment.sourceStreamIndex];
        // start and end are in the source stream's time base, and every range test made while
        // reading uses these values.
        s.start = ticks(segment.sourceRange.start, s.stream->time_base);
        s.end = ticks(segment.sourceRange.end(), s.stream->time_base);
        // When the range starts with the track, reading begins at the top of the file and no seek
        // is made. Otherwise the seek saves reading from the file's start, and the readers drop
        // whatever comes before start.
        s.fromTrackStart = segment.sourceRange.start <= segment.sourceTrack->timeRange().start;
        if (!s.fromTrackStart)
            s.input->seekToKeyFrame(segment.sourceStreamIndex, s.start);
        return s;
    }
};

// ---------------------------------------------------------------- copying

class PacketCopy final : public ExportTrackSource {
public:
    explicit PacketCopy(std::vector<Segment> segments) : segments_(std::move(segments)) {}

    Result<void> prepare() {
        // The first segment is opened only to copy its codec parameters and time base, and it is
        // closed again when first goes out of scope.
        auto first = OpenSegment::open(segments_.front());
        if (!first)
            return first.error();
        parameters_.reset(avcodec_parameters_alloc());
        if (!parameters_ || avcodec_parameters_copy(parameters_.get(), first->stream->codecpar) < 0)
            return exportError(ExportError::OutOfMemory,
                               "Out of memory while preparing the export.");
        // A tag of zero lets the muxer pick its own tag for the codec instead of carrying over the
        // source container's tag.
        parameters_->codec_tag = 0;
        // The output takes the first segment's time base, and every later segment is rescaled into
        // it.
        timeBase_ = first->stream->time_base;
        for (const Segment& s : segments_) {
            // Codecs are compared only by the names their tracks report.
            if (s.sourceTrack->codecName() != segments_.front().sourceTrack->codecName())
                return exportError(ExportError::CodecsDiffer,
                                   "Tracks of different codecs cannot be joined unchanged.");
        }
        return {};
    }

    Result<void> describe(AVCodecParameters* out) const override {
        if (avcodec_parameters_copy(out, parameters_.get()) < 0)
            return exportError(ExportError::OutOfMemory,
                               "Out of memory while preparing the export.");
        return {};
    }
    AVRational timeBase() const override { return timeBase_; }

    // Packets go out one behind the reading, so the last one of a segment
    // can be stretched to the segment's end: a copied track keeps its length
    // even when its source timed the last picture by the track's end alone.
    Result<bool> next(AVPacket* packet) override {
        // The track ends only when every segment is done. Each packet read swaps places with
        // held_, so the caller always gets the one before it. When a segment ends, held_ goes out
        // with its duration stretched to that segment's end. For example, with the end at 3000 and
        // a held packet at pts 2900 with duration 0, the duration becomes 100.
        while (true) {
            if (segmentDone_) {
                segmentDone_ = false;
                open_.reset();
                ++current_;
                if (holding_) {
                    holding_ = false;
                    // max never shortens a duration, and a packet at or past the end is left as it
                    // is.
                    if (held_->pts < heldEnd_)
                        held_->duration = std::max<int64_t>(held_->duration, heldEnd_ - held_->pts);
                    av_packet_move_ref(packet, held_.get());
                    return true;
                }
                // With nothing held, this moves straight on to the next segment.
                continue;
            }
            if (current_ >= segments_.size())
                return false;
            if (!open_) {
                auto opened = OpenSegment::open(segments_[current_]);
                if (!opened)
                    return opened.error();
                open_ = std::move(opened.value());
                // The offset is the segment's position on the composition, in output ticks.
                offset_ = ticks(segments_[current_].compositionRange.start, timeBase_);
            }
            auto got = readInRange();
            if (!got)
                return got.error();
            // false means a packet was skipped or the segment ended, and the loop tells the two
            // apart through segmentDone_.
            if (!got.value())
                continue;
            if (holding_) {
                av_packet_move_ref(packet, held_.get());
                av_packet_move_ref(held_.get(), scratch_.get());
                return true;
            }
            av_packet_move_ref(held_.get(), scratch_.get());
            holding_ = true;
        }
    }

private:
    struct ParametersDeleter {
        void operator()(AVCodecParameters* p) const { avcodec_parameters_free(&p); }
    };

    // Reads the next packet of the range into scratch_, timed for the
    // output; false when it read none (or the segment ended).
    Result<bool> readInRange() {
        int status = open_->input->readPacket(scratch_.get());
        if (status == AVERROR_EOF) {
            segmentDone_ = true;
            return false;
        }
        if (status < 0)
            return exportError(ExportError::Read,
                               "The source could not be read (" + ffmpeg::errorText(status) + ").");
        // The input delivers every stream of the file, and packets of the other streams are
        // dropped here.
        if (scratch_->stream_index != open_->stream->index) {
            av_packet_unref(scratch_.get());
            return false;
        }
        // pts falls back to dts and dts falls back to pts. A packet that has neither is dropped.
        int64_t pts = scratch_->pts != AV_NOPTS_VALUE ? scratch_->pts : scratch_->dts;
        int64_t dts = scratch_->dts != AV_NOPTS_VALUE ? scratch_->dts : pts;
        if (pts == AV_NOPTS_VALUE) {
            av_packet_unref(scratch_.get());
            return false;
        }
        // The segment ends only when both times are past its end. A packet whose pts is past the
        // end but whose dts is not is dropped below, and reading goes on.
        if (dts >= open_->end && pts >= open_->end) {
            av_packet_unref(scratch_.get());
            segmentDone_ = true;
            return false;
        }
        // Packets before the range stay when the range starts with the
        // track: they carry the codec's priming, which the container
        // skips again when the track starts the file. Placed later, the
        // priming frame plays just before the range (one codec frame).
        bool before = pts < open_->start && !open_->fromTrackStart;
        if (before || pts >= open_->end) {
            av_packet_unref(scratch_.get());
            return false;
        }
        AVRational source = open_->stream->time_base;
        int64_t duration = scratch_->duration;
        // Only a known, positive duration is trimmed.
        if (duration > 0 && pts + duration > open_->end)
            duration = open_->end - pts; // the range ends inside this packet
        // Times are measured from the range start, rescaled and moved onto the composition. For
        // example, with base 1/1000 on both sides, start 2000 and offset 5000, a pts of 2040
        // becomes 5040. A kept priming packet lands just before the offset.
        scratch_->pts = av_rescale_q(pts - open_->start, source, timeBase_) + offset_;
        scratch_->dts = av_rescale_q(dts - open_->start, source, timeBase_) + offset_;
        scratch_->duration = av_rescale_q(duration, source, timeBase_);
        // Decode times stay strictly increasing across packets and segments, because muxers refuse
        // them otherwise. pts is raised afterwards so it never falls below dts.
        if (lastDts_ != std::numeric_limits<int64_t>::min() && scratch_->dts <= lastDts_)
            scratch_->dts = lastDts_ + 1;
        if (scratch_->pts < scratch_->dts)
            scratch_->pts = scratch_->dts;
        lastDts_ = scratch_->dts;
        // A byte position in the source file means nothing in the output.
        scratch_->pos = -1;
        // This is refreshed on every packet, so when the segment ends it holds that segment's end
        // in output time.
        heldEnd_ = av_rescale_q(open_->end - open_->start, source, timeBase_) + offset_;
        return true;
    }

    std::vector<Segment> segments_;
    std::unique_ptr<AVCodecParameters, ParametersDeleter> parameters_;
    AVRational timeBase_{1, 1};
    size_t current_ = 0;
    std::optional<OpenSegment> open_;
    int64_t offset_ = 0;
    // The minimum value means no packet has been written yet.
    int64_t lastDts_ = std::numeric_limits<int64_t>::min();
    ffmpeg::Packet scratch_ = ffmpeg::makePacket();
    ffmpeg::Packet held_ = ffmpeg::makePacket();
    bool holding_ = false;
    bool segmentDone_ = false;
    int64_t heldEnd_ = 0; // end of the held packet's segment, output time
};

// ---------------------------------------------------------------- AAC

class AacTranscode final : public ExportTrackSource {
public:
    // planes_ holds one float buffer of chunk samples per output channel. It is reused both for
    // decoded sound and for silence.
    AacTranscode(std::vector<Segment> segments, std::unique_ptr<AacEncoder> encoder)
        : segments_(std::move(segments)), encoder_(std::move(encoder)),
          planes_(encoder_->channelCount(), std::vector<float>(chunk)) {}

    Result<void> describe(AVCodecParameters* out) const override {
        if (avcodec_parameters_from_context(out, encoder_->context()) < 0)
            return exportError(ExportError::OutOfMemory,
                               "Out of memory while preparing the export.");
        return {};
    }
    // One tick per sample, so packet times count samples at the encoder's rate, the same unit
    // written_ uses.
    AVRational timeBase() const override { return AVRational{1, encoder_->sampleRate()}; }

    Result<bool> next(AVPacket* packet) override {
        // A call to produce may queue no packet while the encoder buffers input, so the loop keeps
        // going until a packet arrives or the encoder has been flushed.
        while (queue_.empty() && !finished_) {
            if (auto produced = produce(); !produced)
                return produced.error();
        }
        if (queue_.empty())
            return false;
        av_packet_move_ref(packet, queue_.front().get());
        queue_.pop_front();
        return true;
    }

private:
    static constexpr int chunk = 4096;

    // The encoder's packets are moved into packets this object owns and queued in order. The
    // lambda captures this, so it is used only while this object lives.
    AacEncoder::PacketSink sink() {
        return [this](AVPacket* encoded) -> Result<void> {
            ffmpeg::Packet copy = ffmpeg::makePacket();
            if (!copy)
                return exportError(ExportError::OutOfMemory, "Out of memory while encoding audio.");
            av_packet_move_ref(copy.get(), encoded);
            queue_.push_back(std::move(copy));
            return {};
        };
    }

    // Zeroes overwrite whatever the planes held, and the frames go out in chunks: 10000 frames are
    // pushed as 4096, 4096 and 1808.
    Result<void> pushSilence(int64_t frames) {
        for (auto& plane : planes_)
            std::fill(plane.begin(), plane.end(), 0.0f);
        while (frames > 0) {
            int count = static_cast<int>(std::min<int64_t>(frames, chunk));
            if (auto pushed = push(count); !pushed)
                return pushed;
            frames -= count;
        }
        return {};
    }

    Result<void> push(int count) {
        std::vector<const float*> data;
        for (auto& plane : planes_)
            data.push_back(plane.data());
        // written_ is the position on the composition in samples, and produce compares it with
        // each segment's start and end.
        written_ += count;
        return encoder_->push(data.data(), count, sink());
    }

    // Encodes a little more: one chunk of the current segment, or the step
    // to the next one.
    Result<void> produce() {
        // After the last segment, finish flushes the encoder's remaining packets into the queue,
        // and finished_ stops any further calls.
        if (current_ >= segments_.size()) {
            finished_ = true;
            return encoder_->finish(sink());
        }
        const Segment& segment = segments_[current_];
        int rate = encoder_->sampleRate();
        // For example, a segment at 2 s at 48000 Hz starts at sample 96000.
        int64_t segmentStart = ticks(segment.compositionRange.start, AVRational{1, rate});
        int64_t segmentEnd = ticks(segment.compositionRange.end(), AVRational{1, rate});
        if (!decoder_) {
            // A gap before the segment is filled with silence first. This call returns after that,
            // and the next call opens the decoder. For example, with written_ at 90000 and the
            // segment at 96000, 6000 frames of silence are pushed.
            if (written_ < segmentStart)
                return pushSilence(segmentStart - written_);
            auto opened = AudioDecoder::open(segment.sourceUrl, segment.sourceStreamIndex);
            if (!opened)
                return opened.error();
            decoder_ = std::move(opened.value());
            // The decoder converts to float planar at the encoder's rate and channel count, so
            // decoded samples go straight into planes_.
            if (auto set = decoder_->setOutput(AudioDecoder::SampleKind::FloatPlanar, rate,
                                               encoder_->channelCount());
                !set)
                return set.error();
            // Decoding is limited to the segment's source range, given in seconds.
            if (auto limited = decoder_->limitTo(segment.sourceRange.start.seconds(),
                                                 segment.sourceRange.duration.seconds());
                !limited)
                return limited.error();
        }
        // At most one chunk, and no more than the segment still needs. Once written_ reaches the
        // segment's end, nothing is read, which cuts off a source longer than its range.
        int wanted = static_cast<int>(std::min<int64_t>(chunk, segmentEnd - written_));
        int got = 0;
        if (wanted > 0) {
            std::vector<uint8_t*> data;
            for (auto& plane : planes_)
                data.push_back(reinterpret_cast<uint8_t*>(plane.data()));
            auto read = decoder_->read(data.data(), wanted);
            if (!read)
                return read.error();
            got = read.value();
        }
        // got is 0 when the decoder has nothing left or nothing was wanted. In both cases the
        // segment ends.
        if (got > 0)
            return push(got);
        // The segment has ended; a source shorter than its range leaves silence.
        decoder_.reset();
        ++current_;
        if (written_ < segmentEnd)
            return pushSilence(segmentEnd - written_);
        return {};
    }

    std::vector<Segment> segments_;
    std::unique_ptr<AacEncoder> encoder_;
    std::vector<std::vector<float>> planes_;
    std::unique_ptr<AudioDecoder> decoder_;
    size_t current_ = 0;
    int64_t written_ = 0;
    bool finished_ = false;
    std::deque<ffmpeg::Packet> queue_;
};

// ---------------------------------------------------------------- H.264

// The pictures of a track's segments, decoded and moved onto the
// composition's time line.
class SegmentPictures final : public VideoFrameSource {
public:
    explicit SegmentPictures(std::vector<Segment> segments) : segments_(std::move(segments)) {}

    // The first segment's picture size, time base and rate set the output's.
    Result<void> prepare(VideoEncodeSettings& settings) {
        // Only the first segment sets the output. Pictures of later segments at another size are
        // scaled in H264Encode::encode.
        auto first = OpenSegment::open(segments_.front());
        if (!first)
            return first.error();
        AVCodecParameters* source = first->stream->codecpar;
        if (!isUsablePictureSize(source->width, source->height))
            return exportError(ExportError::PictureSize,
                               oversizedPictureText(source->width, source->height));
        settings.width = source->width;
        settings.height = source->height;
        settings.sampleAspectRatio = source->sample_aspect_ratio;
        timeBase_ = first->stream->time_base;
        settings.timeBase = timeBase_;
        // The average frame rate is preferred and r_frame_rate is the fallback. When neither has a
        // positive numerator and denominator, frameRate is left as the caller set it.
        AVRational rate = first->stream->avg_frame_rate.num > 0 ? first->stream->avg_frame_rate
                                                                : first->stream->r_frame_rate;
        if (rate.num > 0 && rate.den > 0)
            settings.frameRate = rate;
        return {};
    }

    // A pull loop. When the decoder wants input, one packet is read and sent. A read error or the
    // end of the file flushes the decoder with a null packet. The decoder's EOF moves on to the
    // next segment. The frame returned belongs to decoded_ and stays valid until the next call,
    // which unreferences it first. A null pointer means every segment is done.
    Result<AVFrame*> next() override {
        av_frame_unref(decoded_.get());
        while (current_ < segments_.size()) {
            if (!open_) {
                if (auto opened = openSegment(); !opened)
                    return opened.error();
            }
            int status = avcodec_receive_frame(decoder_.get(), decoded_.get());
            if (status == 0) {
                int64_t pts = decoded_->best_effort_timestamp;
                // This drops the pictures decoded from a key frame before the range, as well as
                // those past its end.
                if (pts == AV_NOPTS_VALUE || pts < open_->start || pts >= open_->end) {
                    av_frame_unref(decoded_.get());
                    continue;
                }
                // The picture is moved from the range start onto the composition, in the first
                // segment's time base.
                decoded_->pts =
                    av_rescale_q(pts - open_->start, open_->stream->time_base, timeBase_) + offset_;
                if (lastPts_ != std::numeric_limits<int64_t>::min() && decoded_->pts <= lastPts_) {
                    av_frame_unref(decoded_.get()); // two pictures at one time: the first stays
                    continue;
                }
                lastPts_ = decoded_->pts;
                return decoded_.get();
            }
            if (status == AVERROR_EOF) {
                open_.reset();
                decoder_.reset();
                ++current_;
                continue;
            }
            if (status != AVERROR(EAGAIN))
                return exportError(ExportError::Decode, "The video could not be decoded (" +
                                                            ffmpeg::errorText(status) + ").");
            // Any read failure, the end of the file included, counts as the end of input and
            // drains the decoder.
            status = open_->input->readPacket(scratch_.get());
            if (status < 0) {
                avcodec_send_packet(decoder_.get(), nullptr);
                continue;
            }
            if (scratch_->stream_index == open_->stream->index)
                avcodec_send_packet(decoder_.get(), scratch_.get()); // damaged packets are skipped
            av_packet_unref(scratch_.get());
        }
        return static_cast<AVFrame*>(nullptr);
    }

private:
    // The export's own codes and wording for a decoder that would not open.
    Error segmentDecoderError(const Error& error) const {
        const std::string name = segments_[current_].sourceUrl.lastPathComponent();
        // NoDecoder, DecoderSetUp and PictureSize map to export codes of their own. Every other
        // reader code becomes a general DecoderOpen.
        switch (ReaderError(error.code)) {
        case ReaderError::NoDecoder:
            return exportError(ExportError::DecoderOpen,
                               "The video of " + name + " uses a codec that cannot be decoded.");
        case ReaderError::DecoderSetUp:
            return exportError(ExportError::OutOfMemory,
                               "Out of memory while preparing the export.");
        case ReaderError::PictureSize:
            return exportError(ExportError::PictureSize, error.message);
        default:
            return exportError(ExportError::DecoderOpen, "The video decoder could not be opened.");
        }
    }

    Result<void> openSegment() {
        auto opened = OpenSegment::open(segments_[current_]);
        if (!opened)
            return opened.error();
        open_ = std::move(opened.value());
        auto decoder = openDecoder(*open_->stream);
        if (!decoder)
            return segmentDecoderError(decoder.error());
        decoder_ = std::move(decoder.value());
        // The offset is the segment's composition start, in the output time base.
        offset_ = ticks(segments_[current_].compositionRange.start, timeBase_);
        return {};
    }

    std::vector<Segment> segments_;
    AVRational timeBase_{1, 1};
    ffmpeg::CodecContext decoder_;
    ffmpeg::Frame decoded_ = ffmpeg::makeFrame();
    ffmpeg::Packet scratch_ = ffmpeg::makePacket();
    size_t current_ = 0;
    std::optional<OpenSegment> open_;
    int64_t offset_ = 0;
    int64_t lastPts_ = std::numeric_limits<int64_t>::min();
};

// H.264 at high quality from any source of pictures.
class H264Encode final : public ExportTrackSource {
public:
    // One color matrix serves the whole track. It is picked from the output height and is used
    // both to tag the encoder and to convert pictures in encode.
    H264Encode(std::unique_ptr<VideoFrameSource> pictures, const VideoEncodeSettings& settings)
        : pictures_(std::move(pictures)), settings_(settings),
          matrix_(ColorMatrix::forUntagged(encodedDimension(settings.height))) {}

    Result<void> prepare(bool globalHeader) {
        // Settings can come from outside makeH264Transcode, so the size is checked again here.
        if (!isUsablePictureSize(settings_.width, settings_.height))
            return exportError(ExportError::PictureSize,
                               oversizedPictureText(settings_.width, settings_.height));
        H264EncoderSettings encoder;
        encoder.width = settings_.width;
        encoder.height = settings_.height;
        encoder.pixelFormat = AV_PIX_FMT_YUV420P;
        encoder.timeBase = settings_.timeBase;
        encoder.frameRate = settings_.frameRate;
        encoder.sampleAspectRatio = settings_.sampleAspectRatio;
        // Tagged as every other export: video range, the matrix the height
        // calls for; pictures in anything else are converted to that.
        encoder.colorRange = AVCOL_RANGE_MPEG;
        if (auto described = describeColor(encoder, matrix_); !described)
            return exportError(ExportError::OutOfMemory,
                               "Out of memory while preparing the export.");
        encoder.preset = "fast";
        encoder.constantQuality = 18;
        encoder.profile = "high";
        encoder.globalHeader = globalHeader;
        auto opened = openH264Encoder(encoder);
        // The encoder's own description of the failure is kept under the EncoderOpen code.
        if (!opened)
            return exportError(ExportError::EncoderOpen, opened.error().description());
        encoder_ = std::move(opened.value());
        return {};
    }

    Result<void> describe(AVCodecParameters* out) const override {
        if (avcodec_parameters_from_context(out, encoder_.get()) < 0)
            return exportError(ExportError::OutOfMemory,
                               "Out of memory while preparing the export.");
        return {};
    }
    AVRational timeBase() const override { return settings_.timeBase; }

    // Packets are collected before more pictures are pulled. When the pictures run out, a null
    // frame flushes the encoder, and the loop then drains it until it reports EOF.
    Result<bool> next(AVPacket* packet) override {
        while (true) {
            int status = avcodec_receive_packet(encoder_.get(), packet);
            if (status == 0) {
                // The container times the last picture by its duration.
                if (packet->duration <= 0 && settings_.frameRate.num > 0)
                    packet->duration = std::max<int64_t>(
                        1, av_rescale_q(1, av_inv_q(settings_.frameRate), settings_.timeBase));
                return true;
            }
            if (status == AVERROR_EOF)
                return false;
            if (status != AVERROR(EAGAIN))
                return exportError(ExportError::Encode,
                                   "H.264 encoding failed (" + ffmpeg::errorText(status) + ").");
            auto picture = pictures_->next();
            if (!picture)
                return picture.error();
            if (!picture.value()) {
                avcodec_send_frame(encoder_.get(), nullptr);
                continue;
            }
            if (auto encoded = encode(picture.value()); !encoded)
                return encoded.error();
        }
    }

private:
    // Pictures of another size are scaled to the track's; an odd size is
    // padded rather than stretched.
    Result<void> encode(AVFrame* in) {
        AVCodecContext* c = encoder_.get();
        if (fitsEncoder(*in)) {
            // Already what the encoder takes: no copy.
            in->color_range = c->color_range;
            int status = avcodec_send_frame(c, in);
            if (status < 0)
                return exportError(ExportError::Encode,
                                   "H.264 encoding failed (" + ffmpeg::errorText(status) + ").");
            return {};
        }
        auto out = makeEncoderFrame(*c);
        if (!out)
            return exportError(ExportError::OutOfMemory, "Out of memory while encoding video.");
        AVFrame& frame = *out.value();
        // The scaler goes from the picture's own size, format and color to the track's size in
        // limited range with matrix_, so every picture ends up in the one form the encoder was
        // tagged with.
        auto setup = PictureScaler::forDecoded(*in,
                                               {.width = settings_.width,
                                                .height = settings_.height,
                                                .format = c->pix_fmt,
                                                .fullRange = false,
                                                .matrix = matrix_},
                                               SWS_BICUBIC);
        if (!scaler_.scale(setup, PictureScaler::Input::of(*in), PictureScaler::Output::of(frame)))
            return exportError(ExportError::PictureConversion,
                               "The video pictures could not be converted.");
        repeatEdgesIntoPadding(frame, settings_.width, settings_.height);
        // The picture's time carries over unchanged, because the scaled frame is a new frame.
        frame.pts = in->pts;
        int status = avcodec_send_frame(c, &frame);
        if (status < 0)
            return exportError(ExportError::Encode,
                               "H.264 encoding failed (" + ffmpeg::errorText(status) + ").");
        return {};
    }

    // A decoded picture carries a frame type and side data the encoder
    // would follow; only a bare picture goes in as it is.
    bool fitsEncoder(const AVFrame& in) const {
        const AVCodecContext& c = *encoder_;
        // The size is checked against both the encoder context and the settings.
        return in.format == c.pix_fmt && in.width == c.width && in.height == c.height &&
               in.width == settings_.width && in.height == settings_.height &&
               in.pict_type == AV_PICTURE_TYPE_NONE && in.nb_side_data == 0 &&
               PictureColor::of(in).transfer == Transfer::Sdr;
    }

    std::unique_ptr<VideoFrameSource> pictures_;
    VideoEncodeSettings settings_;
    ColorMatrix matrix_;
    ffmpeg::CodecContext encoder_;
    PictureScaler scaler_;
};

} // namespace

Result<std::unique_ptr<ExportTrackSource>> makePacketCopy(const CompositionTrack& track) {
    // prepare runs here, so a bad source or codec mismatch shows up before any stream is added to
    // the file.
    auto copy = std::make_unique<PacketCopy>(track.segments());
    if (auto prepared = copy->prepare(); !prepared)
        return prepared.error();
    return std::unique_ptr<ExportTrackSource>(std::move(copy));
}

Result<std::unique_ptr<ExportTrackSource>> makeAacTranscode(const CompositionTrack& track,
                                                            bool globalHeader) {
    // The first segment's channel count and sample rate, as AacEncoder::carriedChannelCount and
    // carriedSampleRate adjust them, set the whole track's.
    const auto& first = track.segments().front().sourceTrack;
    // The sound is decoded and converted anyway: any source can be carried.
    auto encoder =
        AacEncoder::make(AacEncoder::carriedChannelCount(first->channelCount()),
                         AacEncoder::carriedSampleRate(first->sampleRate()), globalHeader);
    if (!encoder)
        return encoder.error();
    return std::unique_ptr<ExportTrackSource>(
        std::make_unique<AacTranscode>(track.segments(), std::move(encoder.value())));
}

Result<std::unique_ptr<ExportTrackSource>>
makeH264Encode(std::unique_ptr<VideoFrameSource> pictures, const VideoEncodeSettings& settings,
               bool globalHeader) {
    auto encode = std::make_unique<H264Encode>(std::move(pictures), settings);
    if (auto prepared = encode->prepare(globalHeader); !prepared)
        return prepared.error();
    return std::unique_ptr<ExportTrackSource>(std::move(encode));
}

Result<std::unique_ptr<ExportTrackSource>> makeH264Transcode(const CompositionTrack& track,
                                                             bool globalHeader) {
    auto pictures = std::make_unique<SegmentPictures>(track.segments());
    VideoEncodeSettings settings;
    // prepare fills the settings from the first segment before the encoder is opened with them.
    if (auto prepared = pictures->prepare(settings); !prepared)
        return prepared.error();
    return makeH264Encode(std::move(pictures), settings, globalHeader);
}

} // namespace lumora::media
