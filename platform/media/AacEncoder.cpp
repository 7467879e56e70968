#include "media/AacEncoder.h"

#include "media/FfmpegHandles.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
}

namespace lumora::media {

using foundation::Error;
using foundation::Result;

struct AacEncoder::State {
    ffmpeg::CodecContext encoder;
    ffmpeg::AudioFifo fifo;
    ffmpeg::Frame frame;
    ffmpeg::Packet packet;
    int64_t nextPts = 0;
};

AacEncoder::AacEncoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
AacEncoder::~AacEncoder() = default;

Result<std::unique_ptr<AacEncoder>> AacEncoder::make(int channelCount, int sampleRate,
                                                     bool globalHeader) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec)
        return Error{"media", -21, "No AAC encoder is available."};
    if (channelCount < 1 || channelCount > 8)
        return Error{"media", -22,
                     "AAC cannot carry " + std::to_string(channelCount) + " channels."};
    bool rateSupported = false;
    for (const int* rate = codec->supported_samplerates; rate && *rate; ++rate)
        rateSupported = rateSupported || *rate == sampleRate;
    if (!rateSupported)
        return Error{"media", -22,
                     "AAC cannot carry a sample rate of " + std::to_string(sampleRate) + " Hz."};

    auto state = std::make_unique<State>();
    state->encoder.reset(avcodec_alloc_context3(codec));
    if (!state->encoder)
        return Error{"media", -23, "Out of memory while setting up the AAC encoder."};
    AVCodecContext* c = state->encoder.get();
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = sampleRate;
    av_channel_layout_default(&c->ch_layout, channelCount);
    c->bit_rate = 64000LL * std::min(channelCount, 2) + 32000LL * std::max(0, channelCount - 2);
    c->time_base = AVRational{1, sampleRate};
    if (globalHeader)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int status = avcodec_open2(c, codec, nullptr);
    if (status < 0)
        return Error{"media", -24,
                     "The AAC encoder could not be opened (" + ffmpeg::errorText(status) + ")."};
    state->fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, channelCount, c->frame_size * 2));
    state->frame.reset(av_frame_alloc());
    state->packet.reset(av_packet_alloc());
    if (!state->fifo || !state->frame || !state->packet)
        return Error{"media", -23, "Out of memory while setting up the AAC encoder."};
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

namespace {

Result<void> drain(AVCodecContext* encoder, AVPacket* packet, const AacEncoder::PacketSink& sink) {
    while (true) {
        int status = avcodec_receive_packet(encoder, packet);
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
            return {};
        if (status < 0)
            return Error{"media", -25, "AAC encoding failed (" + ffmpeg::errorText(status) + ")."};
        auto taken = sink(packet);
        av_packet_unref(packet);
        if (!taken)
            return taken;
    }
}

} // namespace

static Result<void> encodeFifo(AVCodecContext* c, AVAudioFifo* fifo, AVFrame* frame,
                               AVPacket* packet, int64_t& nextPts, bool flushing,
                               const AacEncoder::PacketSink& sink) {
    while (av_audio_fifo_size(fifo) >= c->frame_size ||
           (flushing && av_audio_fifo_size(fifo) > 0)) {
        int count = std::min(av_audio_fifo_size(fifo), c->frame_size);
        av_frame_unref(frame);
        frame->nb_samples = count;
        frame->format = c->sample_fmt;
        frame->sample_rate = c->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
        if (av_frame_get_buffer(frame, 0) < 0)
            return Error{"media", -23, "Out of memory while encoding AAC."};
        av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->data), count);
        frame->pts = nextPts;
        nextPts += count;
        int status = avcodec_send_frame(c, frame);
        if (status < 0)
            return Error{"media", -25, "AAC encoding failed (" + ffmpeg::errorText(status) + ")."};
        if (auto drained = drain(c, packet, sink); !drained)
            return drained;
    }
    return {};
}

Result<void> AacEncoder::push(const float* const* planes, int frameCount, const PacketSink& sink) {
    State& s = *state_;
    if (frameCount <= 0)
        return {};
    void* data[8];
    for (int c = 0; c < channelCount(); ++c)
        data[c] = const_cast<float*>(planes[c]);
    if (av_audio_fifo_write(s.fifo.get(), data, frameCount) < frameCount)
        return Error{"media", -23, "Out of memory while encoding AAC."};
    return encodeFifo(s.encoder.get(), s.fifo.get(), s.frame.get(), s.packet.get(), s.nextPts,
                      false, sink);
}

Result<void> AacEncoder::finish(const PacketSink& sink) {
    State& s = *state_;
    if (auto rest = encodeFifo(s.encoder.get(), s.fifo.get(), s.frame.get(), s.packet.get(),
                               s.nextPts, true, sink);
        !rest)
        return rest;
    avcodec_send_frame(s.encoder.get(), nullptr);
    return drain(s.encoder.get(), s.packet.get(), sink);
}

} // namespace lumora::media
