/*
 * Cuts a time range out of a media file and re-encodes it as a small MP4. The video stream is
 * decoded, turned upright, scaled into a box and encoded as H.264. The best audio stream, if it
 * decodes, is resampled to 44.1 kHz stereo AAC. TrimJob runs its steps in a fixed order: open the
 * source, build the output with its filter graph and encoders, copy the range, then flush
 * everything and write the trailer. The first failing step ends the job with its error. A separate
 * helper lists the presentation times of every video packet in a file.
 */
#include "kits/VideoTrimExport.h"

#include "media/ColorMatrix.h"
#include "media/ContainerFile.h"
#include "media/FfmpegHandles.h"
#include "media/H264Encoder.h"
#include "media/PictureSizeLimit.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/display.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

namespace lumora::kits {

namespace {

// avformat_close_input takes the pointer's address and nulls it, so the deleter works on its own
// copy of the pointer.
struct InputCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct GraphCloser {
    void operator()(AVFilterGraph* g) const { avfilter_graph_free(&g); }
};

using InputPtr = std::unique_ptr<AVFormatContext, InputCloser>;
using GraphPtr = std::unique_ptr<AVFilterGraph, GraphCloser>;
using CodecPtr = media::ffmpeg::CodecContext;
using FramePtr = media::ffmpeg::Frame;
using PacketPtr = media::ffmpeg::Packet;

// Output sample rate of the AAC track. It is also the audio time base denominator, so audio
// timestamps count samples.
constexpr int audioRate = 44100;

// Builds an error in the VideoTrimmer domain. A negative FFmpeg status gets the library's reason
// appended after a colon. Zero or positive codes leave the text as given.
foundation::Error trimError(const std::string& what, int code = 0) {
    std::string text = what;
    if (code < 0) {
        char reason[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(code, reason, sizeof reason);
        text += ": " + std::string(reason);
    }
    return foundation::Error{"VideoTrimmer", code, text};
}

// Opens the container and probes its streams. Either failure returns null. After the second
// failure the partly opened context is closed by the deleter.
InputPtr openInput(const std::string& path) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return nullptr;
    InputPtr input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0)
        return nullptr;
    return input;
}

// Decoder, scaler and encoder run side by side, each on a few threads of
// its own: more only add hand-overs and memory (every decoding thread holds
// pictures of its own), which cost the most when the machine is busy.
int stageThreads(int most) {
    // Uses half the hardware threads, at least 1 and at most `most`. With 8 threads reported and
    // most = 4 this gives 4. With 2 reported it gives 1, and an unknown count, reported as 0, also
    // gives 1.
    return std::clamp(static_cast<int>(std::thread::hardware_concurrency()) / 2, 1, most);
}

// Returns null when no decoder exists for the codec or it fails to open; the handle then frees the
// allocated context.
CodecPtr openDecoder(const AVStream& stream, int threads) {
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    if (!codec)
        return nullptr;
    CodecPtr decoder(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(decoder.get(), stream.codecpar);
    decoder->thread_count = threads;
    decoder->thread_type = FF_THREAD_FRAME;
    // Frame threading uses the given count, and pkt_timebase lets decoded timestamps stay in the
    // stream's own ticks.
    decoder->pkt_timebase = stream.time_base;
    // The container may understate what the pictures hold.
    if (stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
        decoder->max_pixels = int64_t(media::maxPictureSide) * media::maxPictureSide;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return nullptr;
    return decoder;
}

// The filters that turn the picture upright, as the display matrix asks.
std::string uprightFilters(const AVStream& stream) {
    // The display matrix is stream side data; without it the picture is taken as already upright.
    const auto* matrix = reinterpret_cast<const int32_t*>(
        av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    if (!matrix)
        return "";
    double theta = -av_display_rotation_get(matrix);
    // Wraps theta into one turn, nudged so angles just under a full turn fold to near 0. For
    // example, 90 stays 90, -90 becomes 270, and 359.5 becomes -0.5, which matches no case below.
    // Each case accepts angles within one degree of it; any other angle adds no filter.
    theta -= 360 * std::floor(theta / 360 + 0.9 / 360);
    if (std::fabs(theta - 90) < 1)
        return "transpose=clock,";
    if (std::fabs(theta - 180) < 1)
        return "hflip,vflip,";
    if (std::fabs(theta - 270) < 1)
        return "transpose=cclock,";
    return "";
}

// Converts a media time (value over timescale) to ticks of `base`, rounding to nearest. For
// example, 3 s held as 1800/600 becomes 270000 ticks in a 1/90000 base.
int64_t toStreamTicks(media::Time time, AVRational base) {
    return av_rescale_q(time.value, AVRational{1, time.timescale}, base);
}

// One trim: its input, its two encoders and the output, each step short.
class TrimJob {
public:
    // Holds the request by reference, so the request must outlive the job; exportTrimmedVideo
    // keeps it alive for the whole run.
    explicit TrimJob(const VideoTrimRequest& request) : request_(request) {}

    // Each step relies on state the previous one set up, so the order is fixed. On success the
    // request's output URL is returned.
    foundation::Result<foundation::Url> run() {
        if (auto opened = openSource(); !opened)
            return opened.error();
        if (auto made = openOutput(); !made)
            return made.error();
        if (auto copied = copyRange(); !copied)
            return copied.error();
        if (auto finished = finish(); !finished)
            return finished.error();
        return request_.output;
    }

private:
    foundation::Result<void> openSource() {
        input_ = openInput(request_.source.path());
        if (!input_)
            return trimError("cannot read " + request_.source.path());
        // The chosen stream's time base is the unit for start_ and end_.
        videoIndex_ = av_find_best_stream(input_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (videoIndex_ < 0)
            return trimError("no video in " + request_.source.path());
        videoIn_ = input_->streams[videoIndex_];
        const AVCodecParameters* picture = videoIn_->codecpar;
        if (!media::isUsablePictureSize(picture->width, picture->height))
            return trimError(media::oversizedPictureText(picture->width, picture->height));
        // The video decoder gets up to 4 threads. An unusable picture size fails the trim here
        // rather than during decoding.
        videoDecoder_ = openDecoder(*videoIn_, stageThreads(4));
        if (!videoDecoder_)
            return trimError("cannot decode the video of " + request_.source.path());
        audioIndex_ = av_find_best_stream(input_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        // Sound is optional. A missing audio stream, or an audio decoder that will not open,
        // leaves audioIndex_ at -1, and the trim goes on without an audio track.
        if (audioIndex_ >= 0) {
            audioDecoder_ = openDecoder(*input_->streams[audioIndex_], 1);
            if (!audioDecoder_)
                audioIndex_ = -1;
        }
        start_ = toStreamTicks(request_.start, videoIn_->time_base);
        media::Time longest = media::Time::makeWithSeconds(request_.maximumSeconds, 600);
        // The range is capped at maximumSeconds after the start: start 2 s, end 40 s and a maximum
        // of 30 s give an end of 32 s.
        media::Time end = std::min(request_.end, request_.start + longest);
        // An end that is not numeric leaves the range open, so decoding runs until the file ends.
        end_ = end.isNumeric() ? toStreamTicks(end, videoIn_->time_base) : INT64_MAX;
        return {};
    }

    foundation::Result<void> openOutput() {
        auto created = media::ContainerFile::create(request_.output.path(), "mp4");
        if (!created)
            return created.error();
        output_ = std::move(created.value());
        // Filters are built before the video encoder because the encoder takes its picture size
        // from the graph's sink. Every stream must also exist before the header is written.
        if (auto filters = buildVideoFilters(); !filters)
            return filters;
        if (auto video = openVideoEncoder(); !video)
            return video;
        if (audioIndex_ >= 0)
            if (auto audio = openAudioEncoder(); !audio)
                return audio;
        // The muxer may change each stream's time_base while writing the header, which is why
        // encode rescales packets to the stream's base.
        int status = avformat_write_header(output_.get(), nullptr);
        if (status < 0)
            return trimError("cannot start " + request_.output.path(), status);
        return {};
    }

    foundation::Result<void> buildVideoFilters() {
        graph_.reset(avfilter_graph_alloc());
        // The scaler splits each picture into bands, one per thread.
        graph_->nb_threads = stageThreads(2);
        char source[256];
        // Describes the decoder's pictures to the buffer source: their size, pixel format and the
        // stream's time base, since frame timestamps stay in stream ticks. It also gives a sample
        // aspect ratio whose zero parts are replaced with 1.
        snprintf(source, sizeof source,
                 "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d",
                 videoDecoder_->width, videoDecoder_->height, videoDecoder_->pix_fmt,
                 videoIn_->time_base.num, videoIn_->time_base.den,
                 std::max(1, videoDecoder_->sample_aspect_ratio.num),
                 std::max(1, videoDecoder_->sample_aspect_ratio.den));
        int status = avfilter_graph_create_filter(&bufferIn_, avfilter_get_by_name("buffer"), "in",
                                                  source, nullptr, graph_.get());
        if (status >= 0)
            status = avfilter_graph_create_filter(&bufferOut_, avfilter_get_by_name("buffersink"),
                                                  "out", nullptr, nullptr, graph_.get());
        if (status < 0)
            return trimError("cannot set up the picture filters", status);
        // Turns the picture upright first, then scales it to fit inside the box while keeping its
        // shape, with even sides and limited-range output. For example, a 1920x1080 source in a
        // 640x640 box becomes 640x360, or 360x640 once transposed.
        std::string chain = uprightFilters(*videoIn_) +
                            "scale=w=" + std::to_string(request_.boxWidth) +
                            ":h=" + std::to_string(request_.boxHeight) +
                            ":force_original_aspect_ratio=decrease:force_divisible_by=2:flags="
                            "bilinear:out_range=tv,"
                            "setsar=1,format=yuv420p";
        // From the chain's side, the buffer source labelled "in" is the open output it reads from,
        // and the sink labelled "out" is the open input it feeds. Parsing links them, and both
        // lists are freed right after.
        AVFilterInOut* outputs = avfilter_inout_alloc();
        AVFilterInOut* inputs = avfilter_inout_alloc();
        outputs->name = av_strdup("in");
        outputs->filter_ctx = bufferIn_;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = bufferOut_;
        status = avfilter_graph_parse_ptr(graph_.get(), chain.c_str(), &inputs, &outputs, nullptr);
        avfilter_inout_free(&inputs);
        avfilter_inout_free(&outputs);
        // Configuring links the filters and negotiates formats; only after it do the sink's width
        // and height hold the scaled size.
        if (status >= 0)
            status = avfilter_graph_config(graph_.get(), nullptr);
        if (status < 0)
            return trimError("cannot set up the picture filters", status);
        return {};
    }

    foundation::Result<void> openVideoEncoder() {
        // A trim is a quick preview-sized copy: speed over size.
        media::H264EncoderSettings settings;
        // Read from the configured sink, so the encoder matches what the scaler produces.
        settings.width = av_buffersink_get_w(bufferOut_);
        settings.height = av_buffersink_get_h(bufferOut_);
        // Uses the same base as the source stream, because frames reach the encoder with pts
        // counted in source ticks from the range start.
        settings.timeBase = videoIn_->time_base;
        settings.frameRate = av_guess_frame_rate(input_.get(), videoIn_, nullptr);
        settings.sampleAspectRatio = AVRational{1, 1};
        // The scaler hands over video range pictures in the source's matrix.
        settings.colorRange = AVCOL_RANGE_MPEG;
        // The colour description follows the decoder's colour space and picture height; a false
        // return is reported as out of memory.
        if (!media::describeColour(
                settings, media::ColorMatrix::of(videoDecoder_->colorspace, videoDecoder_->height)))
            return trimError("out of memory for the video encoder");
        settings.constantQuality = 20;
        settings.preset = "superfast";
        settings.threads = stageThreads(4);
        // Set when the container asks for codec headers out of band.
        settings.globalHeader = (output_->oformat->flags & AVFMT_GLOBALHEADER) != 0;
        auto opened = media::openH264Encoder(settings);
        if (!opened)
            return opened.error();
        videoEncoder_ = std::move(opened.value());
        // The output stream copies its parameters from the opened encoder and starts with the
        // encoder's time base.
        videoOut_ = avformat_new_stream(output_.get(), nullptr);
        videoOut_->time_base = videoEncoder_->time_base;
        avcodec_parameters_from_context(videoOut_->codecpar, videoEncoder_.get());
        return {};
    }

    foundation::Result<void> openAudioEncoder() {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec)
            return trimError("no AAC encoder");
        audioEncoder_.reset(avcodec_alloc_context3(codec));
        // The planar float format, rate and stereo layout set here are also the resampler's output
        // and the FIFO's layout, so they must change together.
        audioEncoder_->sample_fmt = AV_SAMPLE_FMT_FLTP;
        audioEncoder_->sample_rate = audioRate;
        av_channel_layout_default(&audioEncoder_->ch_layout, 2);
        audioEncoder_->bit_rate = 128000;
        audioEncoder_->time_base = AVRational{1, audioRate};
        if (output_->oformat->flags & AVFMT_GLOBALHEADER)
            audioEncoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int status = avcodec_open2(audioEncoder_.get(), codec, nullptr);
        if (status < 0)
            return trimError("cannot start the AAC encoder", status);
        audioOut_ = avformat_new_stream(output_.get(), nullptr);
        audioOut_->time_base = audioEncoder_->time_base;
        avcodec_parameters_from_context(audioOut_->codecpar, audioEncoder_.get());

        SwrContext* raw = nullptr;
        // Converts from the decoder's layout, sample format and rate to planar float stereo at
        // 44.1 kHz. The context is handed to resampler_ before the check, so it is freed on
        // failure too.
        status = swr_alloc_set_opts2(&raw, &audioEncoder_->ch_layout, AV_SAMPLE_FMT_FLTP, audioRate,
                                     &audioDecoder_->ch_layout, audioDecoder_->sample_fmt,
                                     audioDecoder_->sample_rate, 0, nullptr);
        resampler_.reset(raw);
        if (status < 0 || swr_init(resampler_.get()) < 0)
            return trimError("cannot convert the sound", status);
        // Holds converted samples until a full encoder frame is ready. It starts with room for one
        // second and grows as samples are written.
        fifo_.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 2, audioRate));
        return {};
    }

    foundation::Result<void> copyRange() {
        // Back to the key frame before the range: only what it needs is decoded.
        av_seek_frame(input_.get(), videoIndex_, start_, AVSEEK_FLAG_BACKWARD);
        PacketPtr packet(av_packet_alloc());
        // Reads packets until both streams have passed the range end or the file ends. audioDone()
        // counts a file without usable audio as done.
        while (!(videoDone_ && audioDone())) {
            int status = av_read_frame(input_.get(), packet.get());
            if (status == AVERROR_EOF)
                break;
            if (status < 0)
                return trimError("cannot read " + request_.source.path(), status);
            // A default result counts as success, so packets of other streams, or of a stream
            // already done, are just released.
            foundation::Result<void> step;
            if (packet->stream_index == videoIndex_ && !videoDone_)
                step = decodeVideo(packet.get());
            else if (packet->stream_index == audioIndex_ && !audioDone_)
                step = decodeAudio(packet.get());
            // Released before the result is checked, so the packet is empty for the next read on
            // every path.
            av_packet_unref(packet.get());
            if (!step)
                return step;
        }
        // A stream that ended inside the range is flushed with a null packet so its decoder hands
        // over its buffered frames.
        if (!videoDone_)
            if (auto drained = decodeVideo(nullptr); !drained)
                return drained;
        if (audioIndex_ >= 0 && !audioDone_)
            if (auto drained = decodeAudio(nullptr); !drained)
                return drained;
        return {};
    }

    bool audioDone() const { return audioIndex_ < 0 || audioDone_; }

    foundation::Result<void> decodeVideo(const AVPacket* packet) {
        skipUnusedPictures(packet);
        avcodec_send_packet(videoDecoder_.get(), packet);
        FramePtr frame(av_frame_alloc());
        while (avcodec_receive_frame(videoDecoder_.get(), frame.get()) >= 0) {
            // best_effort_timestamp is in source stream ticks, the same unit as start_ and end_.
            int64_t pts = frame->best_effort_timestamp;
            // The first picture at or past the end closes the video; later video packets are
            // ignored.
            if (pts >= end_) {
                videoDone_ = true;
                return {};
            }
            // Pictures before the start are decoded only as references and dropped. Kept ones are
            // shifted so the range starts at 0: with start_ = 270000, a frame at 273003 gets pts
            // 3003.
            if (pts >= start_) {
                frame->pts = pts - start_;
                if (auto sent = filterAndEncode(frame.get()); !sent)
                    return sent;
            }
            av_frame_unref(frame.get());
        }
        return {};
    }

    // Before the range only the pictures others refer to need decoding; the
    // rest are shown before the range and never reach the output.
    void skipUnusedPictures(const AVPacket* packet) {
        // A null packet (the flush), a packet without pts, or one at or after the start decodes
        // every picture.
        bool beforeRange = packet && packet->pts != AV_NOPTS_VALUE && packet->pts < start_;
        videoDecoder_->skip_frame = beforeRange ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
    }

    foundation::Result<void> filterAndEncode(AVFrame* frame) {
        // KEEP_REF leaves the frame with the caller, which unreferences it after this returns.
        int status = av_buffersrc_add_frame_flags(bufferIn_, frame, AV_BUFFERSRC_FLAG_KEEP_REF);
        if (status < 0)
            return trimError("cannot turn the picture", status);
        FramePtr shaped(av_frame_alloc());
        while (av_buffersink_get_frame(bufferOut_, shaped.get()) >= 0) {
            // Clearing the picture type lets the encoder choose its own frame types instead of
            // copying the source's.
            shaped->pict_type = AV_PICTURE_TYPE_NONE;
            auto sent = encode(videoEncoder_.get(), videoOut_, shaped.get());
            av_frame_unref(shaped.get());
            if (!sent)
                return sent;
        }
        return {};
    }

    foundation::Result<void> decodeAudio(const AVPacket* packet) {
        avcodec_send_packet(audioDecoder_.get(), packet);
        FramePtr frame(av_frame_alloc());
        AVRational base = input_->streams[audioIndex_]->time_base;
        double startSeconds = request_.start.seconds();
        // Bounds are compared in seconds because the audio stream has its own time base. The end
        // comes from end_ in video ticks, and an open range has an infinite end.
        double endSeconds = end_ == INT64_MAX ? INFINITY : end_ * av_q2d(videoIn_->time_base);
        while (avcodec_receive_frame(audioDecoder_.get(), frame.get()) >= 0) {
            double at = frame->best_effort_timestamp * av_q2d(base);
            if (at >= endSeconds) {
                audioDone_ = true;
                break;
            }
            // Sound wholly before the range is dropped before it is converted.
            double length = double(frame->nb_samples) / std::max(1, frame->sample_rate);
            // A frame that straddles the start is still queued and trimmed there. For example,
            // 1024 samples at 48 kHz starting at 1.99 s end near 2.011 s, past a 2 s start.
            if (at + length > startSeconds)
                if (auto queued = queueSamples(frame.get(), at, startSeconds, endSeconds); !queued)
                    return queued;
            av_frame_unref(frame.get());
        }
        // Encodes every full encoder frame now waiting; the flush (null packet) also encodes the
        // remaining partial one.
        return encodeQueuedSound(packet == nullptr);
    }

    // Resamples the frame and keeps only its samples inside the range.
    foundation::Result<void> queueSamples(const AVFrame* frame, double at, double startSeconds,
                                          double endSeconds) {
        // swr_get_out_samples gives an upper bound on the output, including samples the resampler
        // still holds, so the conversion fits the buffer.
        int capacity = swr_get_out_samples(resampler_.get(), frame->nb_samples);
        FramePtr converted(av_frame_alloc());
        converted->format = AV_SAMPLE_FMT_FLTP;
        converted->sample_rate = audioRate;
        av_channel_layout_copy(&converted->ch_layout, &audioEncoder_->ch_layout);
        converted->nb_samples = capacity;
        if (av_frame_get_buffer(converted.get(), 0) < 0)
            return trimError("out of memory for the sound");
        int count =
            swr_convert(resampler_.get(), converted->data, capacity,
                        const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        if (count <= 0)
            return {};
        // Samples before the start are counted at the output rate and cut from the front, limited
        // to what was produced. For example, a frame at 1.99 s with a 2 s start gives skip =
        // round(0.01 x 44100) = 441.
        int skip =
            std::clamp(static_cast<int>(std::lround((startSeconds - at) * audioRate)), 0, count);
        int keep = count - skip;
        // With an end, the kept count stops at the end's offset from the frame start, minus the
        // skipped part, and never falls below 0.
        if (std::isfinite(endSeconds))
            keep = std::clamp(static_cast<int>(std::lround((endSeconds - at) * audioRate)) - skip,
                              0, keep);
        if (keep <= 0)
            return {};
        // Each of the two planes is advanced past the skipped samples, at 4 bytes per float.
        void* planes[2] = {converted->data[0] + skip * sizeof(float),
                           converted->data[1] + skip * sizeof(float)};
        av_audio_fifo_write(fifo_.get(), planes, keep);
        return {};
    }

    foundation::Result<void> encodeQueuedSound(bool flush) {
        // A frame_size of 0 means the encoder takes any length; 1024 is then used as the chunk
        // size.
        int frameSize = audioEncoder_->frame_size > 0 ? audioEncoder_->frame_size : 1024;
        while (av_audio_fifo_size(fifo_.get()) >= frameSize ||
               (flush && av_audio_fifo_size(fifo_.get()) > 0)) {
            int count = std::min(frameSize, av_audio_fifo_size(fifo_.get()));
            FramePtr chunk(av_frame_alloc());
            chunk->format = AV_SAMPLE_FMT_FLTP;
            chunk->sample_rate = audioRate;
            av_channel_layout_copy(&chunk->ch_layout, &audioEncoder_->ch_layout);
            chunk->nb_samples = count;
            if (av_frame_get_buffer(chunk.get(), 0) < 0)
                return trimError("out of memory for the sound");
            av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(chunk->data), count);
            // Timestamps count samples written in the 1/44100 base, so chunks are laid back to
            // back from 0: three chunks of 1024 get pts 0, 1024 and 2048.
            chunk->pts = samplesWritten_;
            samplesWritten_ += count;
            if (auto sent = encode(audioEncoder_.get(), audioOut_, chunk.get()); !sent)
                return sent;
        }
        return {};
    }

    foundation::Result<void> encode(AVCodecContext* encoder, AVStream* stream,
                                    const AVFrame* frame) {
        int status = avcodec_send_frame(encoder, frame);
        // AVERROR_EOF, returned once draining has started, is not treated as a failure.
        if (status < 0 && status != AVERROR_EOF)
            return trimError("cannot encode", status);
        PacketPtr packet(av_packet_alloc());
        while (avcodec_receive_packet(encoder, packet.get()) >= 0) {
            // The last picture needs a length too, or the file ends without it.
            if (packet->duration == 0 && encoder->codec_type == AVMEDIA_TYPE_VIDEO &&
                encoder->framerate.num > 0)
                packet->duration =
                    av_rescale_q(1, av_inv_q(encoder->framerate), encoder->time_base);
            // Converts encoder ticks to the output stream's time base, which the muxer may have
            // set during the header. For example, a 30/1 rate in a 1/90000 base gives a 3000-tick
            // duration before this step.
            av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // Interleaved writing lets the muxer order audio and video packets by time across both
            // streams.
            status = av_interleaved_write_frame(output_.get(), packet.get());
            if (status < 0)
                return trimError("cannot write " + request_.output.path(), status);
        }
        return {};
    }

    foundation::Result<void> finish() {
        // A null frame ends the filter graph's input so it releases any pictures it still holds.
        int status = av_buffersrc_add_frame(bufferIn_, nullptr);
        if (status < 0)
            return trimError("cannot finish the pictures", status);
        FramePtr shaped(av_frame_alloc());
        while (av_buffersink_get_frame(bufferOut_, shaped.get()) >= 0) {
            if (auto sent = encode(videoEncoder_.get(), videoOut_, shaped.get()); !sent)
                return sent;
            av_frame_unref(shaped.get());
        }
        // Drained in order: the video encoder first, then the audio FIFO's partial frame and the
        // audio encoder, then the trailer.
        if (auto drained = encode(videoEncoder_.get(), videoOut_, nullptr); !drained)
            return drained;
        if (audioEncoder_) {
            if (auto rest = encodeQueuedSound(true); !rest)
                return rest;
            if (auto drained = encode(audioEncoder_.get(), audioOut_, nullptr); !drained)
                return drained;
        }
        status = av_write_trailer(output_.get());
        if (status < 0)
            return trimError("cannot finish " + request_.output.path(), status);
        // The container's commit outcome decides the result; its error message is rewrapped as a
        // trim error.
        if (auto committed = output_.commit(); !committed)
            return trimError(committed.error().message);
        return {};
    }

    const VideoTrimRequest& request_;
    InputPtr input_;
    int videoIndex_ = -1;
    int audioIndex_ = -1;
    AVStream* videoIn_ = nullptr;
    CodecPtr videoDecoder_;
    CodecPtr audioDecoder_;
    // start_ and end_ are in video stream ticks; end_ stays INT64_MAX for an open range.
    int64_t start_ = 0;
    int64_t end_ = INT64_MAX;
    media::ContainerFile output_;
    GraphPtr graph_;
    // Both filter contexts are owned by graph_ and freed with it.
    AVFilterContext* bufferIn_ = nullptr;
    AVFilterContext* bufferOut_ = nullptr;
    CodecPtr videoEncoder_;
    CodecPtr audioEncoder_;
    AVStream* videoOut_ = nullptr;
    AVStream* audioOut_ = nullptr;
    media::ffmpeg::Swr resampler_;
    media::ffmpeg::AudioFifo fifo_;
    // Samples handed to the AAC encoder so far, which is also the next audio pts.
    int64_t samplesWritten_ = 0;
    // Set when a decoded frame reaches the end of the range; the read loop stops once both flags
    // apply.
    bool videoDone_ = false;
    bool audioDone_ = false;
};

} // namespace

foundation::Result<foundation::Url> exportTrimmedVideo(const VideoTrimRequest& request) {
    // A selection whose start is not before its end, equal bounds included, is rejected before any
    // file is opened.
    if (!(request.start < request.end))
        return trimError("the selection is empty");
    TrimJob job(request);
    return job.run();
}

// Returns an empty list when the file cannot be opened or has no video.
std::vector<media::Time> videoFrameTimes(const foundation::Url& source) {
    std::vector<media::Time> times;
    InputPtr input = openInput(source.path());
    if (!input)
        return times;
    int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
        return times;
    AVRational base = input->streams[index]->time_base;
    PacketPtr packet(av_packet_alloc());
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == index && packet->pts != AV_NOPTS_VALUE)
            times.push_back(media::Time::make(packet->pts * base.num, base.den));
        av_packet_unref(packet.get());
    }
    // Packets arrive in decode order, which with reordered pictures is not display order, so the
    // times are sorted.
    std::sort(times.begin(), times.end());
    return times;
}

} // namespace lumora::kits
