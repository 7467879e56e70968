/*
 * Wraps FFmpeg's AAC encoder so callers can push planar float audio in any amount. make checks the
 * channel count and rate, then opens the encoder. push queues samples in a FIFO and encodes every
 * whole encoder frame. finish encodes the leftover partial frame and drains the encoder. Each
 * packet goes to the caller's sink and is unreferenced as soon as the sink returns, and timestamps
 * count samples from the value given to startAt, or 0.
 */
#include "media/AacEncoder.h"

#include "media/AudioError.h"
#include "media/FfmpegHandles.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>

namespace lumora::media {

using foundation::Result;

namespace {

constexpr int kMaxChannels = 8;

const AVCodec* aacCodec() {
    return avcodec_find_encoder(AV_CODEC_ID_AAC);
}

// The encoder's own list is the one that counts: it refuses every other rate.
bool carries(const AVCodec& codec, int sampleRate) {
    // A null list ends the loop at once and counts as not carried.
    for (const int* rate = codec.supported_samplerates; rate && *rate; ++rate)
        if (*rate == sampleRate)
            return true;
    return false;
}

foundation::Error setUpMemory() {
    return audioError(AudioError::EncoderMemory, "Out of memory while setting up the AAC encoder.");
}

foundation::Error encodingMemory() {
    return audioError(AudioError::EncoderMemory, "Out of memory while encoding AAC.");
}

foundation::Error encodingFailed(int status) {
    return audioError(AudioError::Encode,
                      "AAC encoding failed (" + ffmpeg::errorText(status) + ").");
}

Result<void> checkCarried(const AVCodec& codec, int channelCount, int sampleRate) {
    if (channelCount < 1 || channelCount > kMaxChannels)
        return audioError(AudioError::UnsupportedChannels,
                          "AAC cannot carry " + std::to_string(channelCount) + " channels.");
    if (!carries(codec, sampleRate))
        return audioError(AudioError::UnsupportedSampleRate, "AAC cannot carry a sample rate of " +
                                                                 std::to_string(sampleRate) +
                                                                 " Hz.");
    return {};
}

} // namespace

struct AacEncoder::State {
    ffmpeg::CodecContext encoder;
    ffmpeg::AudioFifo fifo;
    ffmpeg::Frame frame;
    ffmpeg::Packet packet;
    // The next pts, in samples; startAt sets it and each frame sent advances it.
    int64_t nextPts = 0;
};

AacEncoder::AacEncoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
AacEncoder::~AacEncoder() = default;

int AacEncoder::carriedSampleRate(int wanted) {
    const AVCodec* codec = aacCodec();
    if (codec && carries(*codec, wanted))
        return wanted;
    // An unlisted rate above 44100 becomes 48000 and any other becomes 44100; the fallback itself
    // is not checked against the list.
    return wanted > 44100 ? 48000 : 44100;
}

int AacEncoder::carriedChannelCount(int wanted) {
    // Clamps to 1..8, the range checkCarried accepts: 0 becomes 1 and 12 becomes 8.
    return std::clamp(wanted, 1, kMaxChannels);
}

Result<std::unique_ptr<AacEncoder>> AacEncoder::make(int channelCount, int sampleRate,
                                                     bool globalHeader,
                                                     std::optional<int64_t> bitRate) {
    const AVCodec* codec = aacCodec();
    if (!codec)
        return audioError(AudioError::NoEncoder, "No AAC encoder is available.");
    // The channel count and rate are validated before any allocation, so a bad request fails with
    // its own error code.
    if (auto carried = checkCarried(*codec, channelCount, sampleRate); !carried)
        return carried.error();

    auto state = std::make_unique<State>();
    state->encoder.reset(avcodec_alloc_context3(codec));
    if (!state->encoder)
        return setUpMemory();
    AVCodecContext* c = state->encoder.get();
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = sampleRate;
    av_channel_layout_default(&c->ch_layout, channelCount);
    // Unset, the encoder gives each element of the layout its own tuned rate.
    c->bit_rate = bitRate.value_or(0);
    // A 1/sampleRate time base makes pts a plain sample count.
    c->time_base = AVRational{1, sampleRate};
    if (globalHeader)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int status = avcodec_open2(c, codec, nullptr);
    if (status < 0)
        return audioError(AudioError::EncoderOpen, "The AAC encoder could not be opened (" +
                                                       ffmpeg::errorText(status) + ").");
    // Starts with room for two encoder frames; av_audio_fifo_write grows it when more arrive.
    state->fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, channelCount, c->frame_size * 2));
    state->frame.reset(av_frame_alloc());
    state->packet.reset(av_packet_alloc());
    if (!state->fifo || !state->frame || !state->packet)
        return setUpMemory();
    return std::unique_ptr<AacEncoder>(new AacEncoder(std::move(state)));
}

AVCodecContext* AacEncoder::context() const {
    return state_->encoder.get();
}
int AacEncoder::sampleRate() const {
    return state_->encoder->sample_rate;
}
int AacEncoder::channelCount() const {
    return state_->encoder->ch_layout.nb_channels;
}

// Only frames built after the call use it, so it belongs before the first push.
void AacEncoder::startAt(int64_t sample) {
    state_->nextPts = sample;
}

Result<void> AacEncoder::drain(const PacketSink& sink) {
    AVPacket* packet = state_->packet.get();
    while (true) {
        int status = avcodec_receive_packet(state_->encoder.get(), packet);
        // EAGAIN means the encoder wants more input and EOF that it is fully drained; both end
        // this call without error.
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
            return {};
        if (status < 0)
            return encodingFailed(status);
        auto taken = sink(packet);
        // Unreferenced after the sink returns, so the sink must take its own reference to anything
        // it keeps.
        av_packet_unref(packet);
        if (!taken)
            return taken;
    }
}

Result<void> AacEncoder::encodeWaiting(bool all, const PacketSink& sink) {
    State& s = *state_;
    AVCodecContext* c = s.encoder.get();
    AVFrame* frame = s.frame.get();
    // Without `all`, a short tail stays queued for the next push; with it, the tail goes out as a
    // smaller last frame.
    while (av_audio_fifo_size(s.fifo.get()) >= c->frame_size ||
           (all && av_audio_fifo_size(s.fifo.get()) > 0)) {
        int count = std::min(av_audio_fifo_size(s.fifo.get()), c->frame_size);
        // The shared frame is reset before reuse, since av_frame_get_buffer needs a frame without
        // buffers.
        av_frame_unref(frame);
        frame->nb_samples = count;
        frame->format = c->sample_fmt;
        frame->sample_rate = c->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
        if (av_frame_get_buffer(frame, 0) < 0)
            return encodingMemory();
        av_audio_fifo_read(s.fifo.get(), reinterpret_cast<void**>(frame->data), count);
        frame->pts = s.nextPts;
        s.nextPts += count;
        int status = avcodec_send_frame(c, frame);
        if (status < 0)
            return encodingFailed(status);
        if (auto drained = drain(sink); !drained)
            return drained;
    }
    return {};
}

Result<void> AacEncoder::push(const float* const* planes, int frameCount, const PacketSink& sink) {
    if (frameCount <= 0)
        return {};
    // Sized for the largest channel count make accepts, so indexing up to channelCount() stays
    // inside it.
    void* data[kMaxChannels];
    for (int c = 0; c < channelCount(); ++c)
        data[c] = const_cast<float*>(planes[c]);
    // A short write means the FIFO could not grow.
    if (av_audio_fifo_write(state_->fifo.get(), data, frameCount) < frameCount)
        return encodingMemory();
    return encodeWaiting(false, sink);
}

Result<void> AacEncoder::finish(const PacketSink& sink) {
    if (auto rest = encodeWaiting(true, sink); !rest)
        return rest;
    // The null frame starts the encoder's drain; drain then collects packets until EOF.
    avcodec_send_frame(state_->encoder.get(), nullptr);
    return drain(sink);
}

} // namespace lumora::media
