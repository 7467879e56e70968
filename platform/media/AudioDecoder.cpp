/*
 * Decodes one audio stream of a local file and converts it to a chosen sample format, rate and
 * channel count. open picks the stream and opens its decoder; setOutput and limitTo may follow.
 * read then pulls converted samples through a FIFO that decodeMore keeps filled. decodeMore feeds
 * packets to the decoder, and convertInto resamples each frame and keeps only the samples inside
 * the time window. All of this state lives in State, which is shared by the helpers in this file.
 */
#include "media/AudioDecoder.h"

#include "media/AudioError.h"
#include "media/DecoderOpening.h"
#include "media/FfmpegHandles.h"
#include "media/MediaInput.h"
#include "media/ReaderError.h"
#include "media/SoundShape.h"

#include <cmath>
#include <limits>
#include <string>

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
}

namespace lumora::media {

using foundation::Error;
using foundation::Result;

// Everything one decoder needs; owned by the AudioDecoder and changed only through its methods and
// the helpers below.
struct AudioDecoder::State {
    std::unique_ptr<MediaInput> input;
    ffmpeg::CodecContext decoder;
    ffmpeg::Swr resampler;
    // Compared with each new frame's shape, so the resampler is rebuilt only when the incoming
    // sound changes.
    SoundShape resamplerInput; // what the resampler was set up for
    ffmpeg::AudioFifo fifo;
    ffmpeg::Packet packet;
    ffmpeg::Frame frame;
    // Index of the decoded stream in the input's stream array; fixed once open succeeds.
    int streamIndex = -1;

    SampleKind kind = SampleKind::FloatPlanar;
    int outRate = 0;
    int outChannels = 0;

    bool demuxEnded = false;
    // Set once the window's end is passed or the converter has been drained; read() then returns
    // only what the FIFO holds.
    bool finished = false;

    // Output-rate sample positions: where the next converted sample lies on
    // the stream's time line, and the window that read() keeps.
    std::optional<int64_t> position;
    // Infinite defaults mean the whole stream is kept until open or limitTo narrows the window.
    double keepFromSeconds = -std::numeric_limits<double>::infinity();
    double keepUntilSeconds = std::numeric_limits<double>::infinity();

    // Turns a window bound into an output-rate sample position. Example: 1.5 s at 48000 Hz gives
    // 72000. The infinities map to the int64 limits, so an open bound stays open in the
    // comparisons of convertInto.
    int64_t samplesAt(double seconds) const {
        if (seconds == std::numeric_limits<double>::infinity())
            return std::numeric_limits<int64_t>::max();
        if (seconds == -std::numeric_limits<double>::infinity())
            return std::numeric_limits<int64_t>::min();
        return std::llround(seconds * outRate);
    }

    // Valid only once open has set streamIndex to a checked index.
    AVStream* stream() const { return input->context()->streams[streamIndex]; }
    AVSampleFormat outFormat() const {
        switch (kind) {
        case SampleKind::FloatPlanar:
            return AV_SAMPLE_FMT_FLTP;
        case SampleKind::FloatInterleaved:
            return AV_SAMPLE_FMT_FLT;
        case SampleKind::Int16Interleaved:
            break;
        }
        // Int16Interleaved arrives here through the break, and so does any value the switch does
        // not list.
        return AV_SAMPLE_FMT_S16;
    }
};

AudioDecoder::AudioDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
AudioDecoder::~AudioDecoder() = default;

Result<std::unique_ptr<AudioDecoder>> AudioDecoder::open(const foundation::Url& url,
                                                         int streamIndex) {
    if (!url.isFileUrl())
        return audioError(AudioError::NoAudio,
                          "\"" + url.absoluteString() + "\" is not a file URL.");
    auto input = MediaInput::open(url.path());
    if (!input)
        return input.error();
    auto state = std::make_unique<State>();
    state->input = std::move(input.value());
    AVFormatContext* format = state->input->context();

    if (streamIndex < 0) {
        // When no audio stream exists this returns a negative code that the loop leaves in place,
        // and the check below rejects it.
        streamIndex = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        // The first audio stream, not the one FFmpeg would rank best.
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
                streamIndex = static_cast<int>(i);
                break;
            }
        }
    }
    // A caller-given index is checked too: it must exist and be audio.
    if (streamIndex < 0 || streamIndex >= static_cast<int>(format->nb_streams) ||
        format->streams[streamIndex]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
        return audioError(AudioError::NoAudio,
                          "The file " + url.lastPathComponent() + " has no audio track.");
    state->streamIndex = streamIndex;

    auto decoder = openDecoder(*format->streams[streamIndex]);
    if (!decoder) {
        if (decoder.error().code == int(ReaderError::NoDecoder))
            return audioError(AudioError::DecoderOpen, "The audio of " + url.lastPathComponent() +
                                                           " uses a codec that cannot be decoded.");
        return audioError(AudioError::DecoderOpen, "The audio decoder for " +
                                                       url.lastPathComponent() +
                                                       " could not be opened.");
    }
    state->decoder = std::move(decoder.value());
    // The 64-channel cap also bounds the fixed array of plane pointers in convertInto.
    if (state->decoder->sample_rate <= 0 || state->decoder->ch_layout.nb_channels <= 0 ||
        state->decoder->ch_layout.nb_channels > 64)
        return audioError(AudioError::DecoderSetUp,
                          "The audio of " + url.lastPathComponent() +
                              " has no usable sample rate or channel count.");

    state->packet.reset(av_packet_alloc());
    state->frame.reset(av_frame_alloc());
    if (!state->packet || !state->frame)
        return audioError(AudioError::OutOfMemory,
                          "Out of memory while opening " + url.lastPathComponent() + ".");
    // Until setOutput is called, the output keeps the decoder's own rate and channel count.
    state->outRate = state->decoder->sample_rate;
    state->outChannels = state->decoder->ch_layout.nb_channels;

    // An MPEG-4 track says exactly how long it plays (its edit list); the
    // codec's last frame is padded past that, so the padding is cut off.
    AVStream* stream = format->streams[streamIndex];
    // FFmpeg's MPEG-4 demuxer name begins with "mov", so this covers MP4, M4A and QuickTime.
    // Example: start 0 and duration 441000 with time base 1/44100 keep sound until 10 s.
    if (std::string(format->iformat->name).rfind("mov", 0) == 0 &&
        stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
        state->keepUntilSeconds = (start + stream->duration) * av_q2d(stream->time_base);
    }
    return std::unique_ptr<AudioDecoder>(new AudioDecoder(std::move(state)));
}

const AVCodecParameters* AudioDecoder::codecParameters() const {
    return state_->stream()->codecpar;
}
int AudioDecoder::sampleRate() const {
    return state_->decoder->sample_rate;
}
int AudioDecoder::channelCount() const {
    return state_->decoder->ch_layout.nb_channels;
}
int AudioDecoder::outputSampleRate() const {
    return state_->outRate;
}
int AudioDecoder::outputChannelCount() const {
    return state_->outChannels;
}

// The duration is counted in samples at the decoder's input rate, not the output rate. Example:
// 441000 ticks at 1/44100 with a 44100 Hz decoder give 441000 samples.
std::optional<int64_t> AudioDecoder::durationHint() const {
    AVStream* stream = state_->stream();
    if (stream->duration == AV_NOPTS_VALUE || stream->duration <= 0)
        return std::nullopt;
    return av_rescale_q(stream->duration, stream->time_base, AVRational{1, sampleRate()});
}

// Dropping the resampler and FIFO makes the next frame rebuild both for the new format, rate and
// channels.
Result<void> AudioDecoder::setOutput(SampleKind kind, int rate, int channels) {
    if (rate <= 0 || channels <= 0 || channels > 64)
        return audioError(AudioError::UnsupportedOutput, "Unsupported audio output format.");
    state_->kind = kind;
    state_->outRate = rate;
    state_->outChannels = channels;
    state_->resampler.reset();
    state_->fifo.reset();
    return {};
}

namespace {

Result<void> reopenAtTheTop(AudioDecoder::State& s) {
    std::string path = s.input->path();
    // With no '/' in the path, find_last_of gives npos and npos + 1 is 0, so the whole path is
    // used as the name.
    std::string name = path.substr(path.find_last_of('/') + 1);
    auto reopened = MediaInput::open(path);
    if (!reopened)
        return audioError(AudioError::Decode,
                          "The sound of " + name +
                              " could not be positioned: " + reopened.error().description());
    AVFormatContext* format = reopened.value()->context();
    const AVCodecParameters* was = s.stream()->codecpar;
    // The same index must still hold the same codec; otherwise the reopened file is treated as a
    // different file.
    if (unsigned(s.streamIndex) >= format->nb_streams ||
        format->streams[s.streamIndex]->codecpar->codec_id != was->codec_id)
        return audioError(AudioError::Decode,
                          "The sound of " + name + " could not be positioned: the file changed.");
    s.input = std::move(reopened.value());
    return {};
}

} // namespace

// Narrows the window to start..start+duration seconds and seeks near its start. keepUntil takes
// the smaller end, so an edit-list end or an earlier limit still holds. Example: start 2 and
// duration 3 give a window of 2 s to 5 s.
Result<void> AudioDecoder::limitTo(double startSeconds, double durationSeconds) {
    State& s = *state_;
    s.keepFromSeconds = startSeconds;
    s.keepUntilSeconds = std::min(s.keepUntilSeconds, startSeconds + durationSeconds);
    AVStream* stream = s.stream();
    int64_t target = std::llround(startSeconds / av_q2d(stream->time_base));
    int64_t streamStart = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    // At or before the stream's start no seek is made; decoding continues from where it is and the
    // window drops earlier samples.
    if (target > streamStart) {
        // The key-frame seek lands at or before the target, so the window, not the seek, decides
        // the first kept sample.
        if (s.input->seekToKeyFrame(s.streamIndex, target) < 0 &&
            s.input->seekToKeyFrame(s.streamIndex, streamStart) < 0) {
            // A failed seek leaves the input anywhere: the sound is read from
            // the top again, where the window keeps only what it asks for.
            if (auto reopened = reopenAtTheTop(s); !reopened)
                return reopened;
        }
        // After any repositioning, the decoder's buffered frames and the converted samples belong
        // to the old position. Clearing position lets the next frame's timestamp set it again.
        avcodec_flush_buffers(s.decoder.get());
        s.position.reset();
        s.resampler.reset();
        s.fifo.reset();
        s.demuxEnded = false;
        s.finished = false;
    }
    return {};
}

namespace {

Result<void> makeResampler(AudioDecoder::SampleKind, ffmpeg::Swr& resampler, const AVFrame* frame,
                           AVSampleFormat outFormat, int outRate, int outChannels) {
    // A copy into a layout first frees what the layout holds: both start
    // empty, never with what the stack held.
    AVChannelLayout outLayout{};
    // The output layout is the default order for the channel count; the resampler maps the input
    // onto it.
    av_channel_layout_default(&outLayout, outChannels);
    AVChannelLayout inLayout{};
    // A frame with unspecified channel order gets the default layout for its count, so the
    // resampler has a concrete layout to convert from.
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&inLayout, frame->ch_layout.nb_channels);
    else
        av_channel_layout_copy(&inLayout, &frame->ch_layout);
    SwrContext* context = nullptr;
    int status = swr_alloc_set_opts2(&context, &outLayout, outFormat, outRate, &inLayout,
                                     static_cast<AVSampleFormat>(frame->format), frame->sample_rate,
                                     0, nullptr);
    // swr_alloc_set_opts2 copies the layouts, so both can be released whether or not it succeeded.
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    // The context is handed to the owner before swr_init is checked, so a failed init still frees
    // it.
    resampler.reset(context);
    if (status < 0 || swr_init(context) < 0)
        return audioError(AudioError::ConverterSetUp, "The audio converter could not be set up.");
    return {};
}

} // namespace

// Converts one decoded frame (or, with none, what the converter still holds)
// and keeps the part that lies in the window.
static Result<void> convertInto(AudioDecoder::State& s, const AVFrame* frame) {
    if (!s.fifo) {
        // The FIFO starts with room for 4096 samples; av_audio_fifo_write enlarges it as needed.
        s.fifo.reset(av_audio_fifo_alloc(s.outFormat(), s.outChannels, 4096));
        if (!s.fifo)
            return audioError(AudioError::OutOfMemory, "Out of memory while decoding audio.");
    }
    if (frame) {
        // A stream may change its channels between programmes: the output
        // stays as it is, the resampler follows the frames.
        SoundShape shape = SoundShape::of(*frame);
        if (!s.resampler || shape != s.resamplerInput) {
            if (auto made = makeResampler(s.kind, s.resampler, frame, s.outFormat(), s.outRate,
                                          s.outChannels);
                !made)
                return made;
            s.resamplerInput = shape;
        }
        // Only the first frame after opening or a seek sets the position; later frames follow on
        // from converted counts. A frame with no timestamp is placed at 0.
        if (!s.position) {
            int64_t pts = frame->best_effort_timestamp;
            AVStream* stream = s.stream();
            s.position = pts == AV_NOPTS_VALUE
                             ? 0
                             : av_rescale_q(pts, stream->time_base, AVRational{1, s.outRate});
        }
    }
    // With no frame ever converted there is nothing to drain.
    if (!s.resampler)
        return {};

    int inSamples = frame ? frame->nb_samples : 0;
    // An upper bound on the output for this input, including what the resampler still holds; with
    // a null frame this is the drain.
    int capacity = swr_get_out_samples(s.resampler.get(), inSamples);
    if (capacity <= 0)
        return {};
    uint8_t** planes = nullptr;
    int lineSize = 0;
    if (av_samples_alloc_array_and_samples(&planes, &lineSize, s.outChannels, capacity,
                                           s.outFormat(), 0) < 0)
        return audioError(AudioError::OutOfMemory, "Out of memory while decoding audio.");
    int produced =
        swr_convert(s.resampler.get(), planes, capacity,
                    frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, inSamples);
    Result<void> error;
    if (produced < 0) {
        error = audioError(AudioError::Conversion, "The audio could not be converted.");
    } else if (produced > 0) {
        // Example: the window starts at 1.0 s at 48000 Hz (sample 48000). 1024 samples produced at
        // position 47000 span 47000..48024; from is 48000 and until is 48024, so offset is 1000
        // and 24 samples are kept.
        int64_t first = *s.position;
        int64_t last = first + produced;
        int64_t keepUntil = s.samplesAt(s.keepUntilSeconds);
        int64_t from = std::max(first, s.samplesAt(s.keepFromSeconds));
        int64_t until = std::min(last, keepUntil);
        if (until > from) {
            int bytesPerSample = av_get_bytes_per_sample(s.outFormat());
            int offset = static_cast<int>(from - first);
            int count = static_cast<int>(until - from);
            // open and setOutput cap the channel count at 64, so the plane pointers fit here.
            void* shifted[64];
            int planeCount = av_sample_fmt_is_planar(s.outFormat()) ? s.outChannels : 1;
            // Planar formats step through each plane by one sample; interleaved formats have one
            // plane whose step covers all channels.
            int step = av_sample_fmt_is_planar(s.outFormat()) ? bytesPerSample
                                                              : bytesPerSample * s.outChannels;
            for (int p = 0; p < planeCount; ++p)
                shifted[p] = planes[p] + static_cast<ptrdiff_t>(offset) * step;
            if (av_audio_fifo_write(s.fifo.get(), shifted, count) < count)
                error = audioError(AudioError::OutOfMemory, "Out of memory while decoding audio.");
        }
        // The position moves past every produced sample, kept or not, so later frames stay aligned
        // with the stream's time line.
        s.position = last;
        if (last >= keepUntil)
            s.finished = true;
    }
    // av_samples_alloc_array_and_samples puts all planes in one buffer at planes[0], so that
    // buffer and the pointer array are freed separately.
    av_freep(&planes[0]);
    av_freep(&planes);
    return error;
}

// Decodes until at least one more frame went through the converter or the
// stream has ended.
static Result<void> decodeMore(AudioDecoder::State& s) {
    // Returns after a single frame or drain step; read() loops until the FIFO holds enough.
    while (!s.finished) {
        int status = avcodec_receive_frame(s.decoder.get(), s.frame.get());
        if (status == 0) {
            auto error = convertInto(s, s.frame.get());
            av_frame_unref(s.frame.get());
            return error;
        }
        if (status == AVERROR_EOF) {
            // Draining the resampler with no frame flushes its delayed samples before the decoder
            // counts as finished.
            auto error = convertInto(s, nullptr);
            s.finished = true;
            return error;
        }
        if (status != AVERROR(EAGAIN))
            return audioError(AudioError::Decode, "The audio could not be decoded.");
        // After end of input, the decoder asking for more packets means it will never produce
        // another frame.
        if (s.demuxEnded)
            return audioError(AudioError::Decode, "The audio decoder stalled.");

        int readStatus = s.input->readPacket(s.packet.get());
        if (readStatus < 0) {
            s.demuxEnded = true;
            // A null packet puts the decoder into drain mode, so its remaining frames come out and
            // then AVERROR_EOF.
            avcodec_send_packet(s.decoder.get(), nullptr);
            continue;
        }
        // Some Ogg writers store empty Vorbis packets; the decoder refuses them
        // and they carry no sound.
        if (s.packet->stream_index == s.streamIndex && s.packet->size > 0) {
            int sent = avcodec_send_packet(s.decoder.get(), s.packet.get());
            // A damaged packet is skipped, as players do; the rest still plays.
            if (sent < 0 && sent != AVERROR_INVALIDDATA && sent != AVERROR(EAGAIN)) {
                av_packet_unref(s.packet.get());
                return audioError(AudioError::Decode, "The audio could not be decoded.");
            }
        }
        av_packet_unref(s.packet.get());
    }
    return {};
}

// planes must have room for maxFrames samples in the output format: one plane per channel when
// planar, one plane otherwise. The result is below maxFrames only when the stream or window has
// ended, and 0 once everything has been delivered.
Result<int> AudioDecoder::read(uint8_t* const* planes, int maxFrames) {
    State& s = *state_;
    if (maxFrames <= 0)
        return 0;
    // Keeps decoding until the FIFO can fill the request or nothing more will come.
    while ((!s.fifo || av_audio_fifo_size(s.fifo.get()) < maxFrames) && !s.finished) {
        if (auto decoded = decodeMore(s); !decoded)
            return decoded.error();
    }
    // A finished stream that produced no sound never allocated a FIFO.
    if (!s.fifo)
        return 0;
    int count = std::min(maxFrames, av_audio_fifo_size(s.fifo.get()));
    if (count == 0)
        return 0;
    int got = av_audio_fifo_read(s.fifo.get(),
                                 reinterpret_cast<void**>(const_cast<uint8_t**>(planes)), count);
    if (got < 0)
        return audioError(AudioError::OutOfMemory, "The decoded audio could not be delivered.");
    return got;
}

} // namespace lumora::media
