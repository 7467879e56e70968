#include "media/AudioTrackWriter.h"

#include <algorithm>
#include <vector>

namespace lumora::media {

namespace {

AVSampleFormat avFormatOf(const PcmLayout& f) {
    if (f.sampleFormat == SampleFormat::Int16)
        return f.interleaved ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S16P;
    return f.interleaved ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_FLTP;
}

foundation::Result<ffmpeg::Frame> makeAudioFrame(const AVCodecContext& c, int sampleCount) {
    ffmpeg::Frame frame = ffmpeg::makeFrame();
    if (!frame)
        return writerError(14, "Out of memory.");
    frame->nb_samples = sampleCount;
    frame->format = c.sample_fmt;
    frame->sample_rate = c.sample_rate;
    av_channel_layout_copy(&frame->ch_layout, &c.ch_layout);
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return writerError(14, "Out of memory.");
    return frame;
}

} // namespace

AudioTrackWriter::AudioTrackWriter(const AssetWriterInput& input)
    : settings_(input.audioSettings()) {}

foundation::Result<void> AudioTrackWriter::open(AVFormatContext* output, const Start&) {
    bool pcm = settings_.codec == AudioCodec::LinearPcmBigEndian16;
    const AVCodec* codec = avcodec_find_encoder(pcm ? AV_CODEC_ID_PCM_S16BE : AV_CODEC_ID_AAC);
    if (!codec)
        return writerError(8, "No audio encoder is available.");
    codec_.reset(avcodec_alloc_context3(codec));
    if (!codec_)
        return writerError(14, "Out of memory.");
    AVCodecContext* c = codec_.get();
    c->sample_fmt = pcm ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLTP;
    c->sample_rate = settings_.sampleRate;
    av_channel_layout_default(&c->ch_layout, std::max(1, settings_.channelCount));
    if (settings_.bitRate && !pcm)
        c->bit_rate = *settings_.bitRate;
    timescale_ = settings_.sampleRate;
    c->time_base = AVRational{1, settings_.sampleRate};
    if (output->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int status = avcodec_open2(c, codec, nullptr);
    if (status < 0)
        return writerError(9, "Could not start the audio encoder (" + ffmpeg::errorText(status) +
                                  ").");
    waiting_.reset(av_audio_fifo_alloc(c->sample_fmt, c->ch_layout.nb_channels, 4096));
    if (!waiting_)
        return writerError(14, "Out of memory.");
    return addStream(output);
}

foundation::Result<void> AudioTrackWriter::encode(const AssetWriterItem& item) {
    AVCodecContext* c = codec_.get();
    const SampleBuffer& sample = *item.sample;
    if (!clockSet_) {
        nextSample_ = item.time.isNumeric() ? item.time.convertScale(c->sample_rate).value : 0;
        clockSet_ = true;
    }
    if (auto converting = convertFrom(sample.audioFormat()); !converting)
        return converting;
    std::vector<const uint8_t*> in;
    for (const auto& plane : sample.planes())
        in.push_back(plane.data());
    int capacity = swr_get_out_samples(converter_.get(), sample.frameCount());
    auto converted = makeAudioFrame(*c, capacity);
    if (!converted)
        return converted.error();
    AVFrame& out = *converted.value();
    int produced =
        swr_convert(converter_.get(), out.data, capacity, in.data(), sample.frameCount());
    if (produced < 0)
        return writerError(15, "Could not convert the appended sound.");
    if (av_audio_fifo_write(waiting_.get(), reinterpret_cast<void**>(out.data), produced) <
        produced)
        return writerError(14, "Out of memory.");
    return encodeWaiting(false);
}

foundation::Result<void> AudioTrackWriter::flush() {
    if (!isOpen())
        return {};
    if (auto rest = encodeWaiting(true); !rest)
        return rest;
    return AssetWriterTrack::flush();
}

foundation::Result<void> AudioTrackWriter::convertFrom(const PcmLayout& f) {
    if (converter_ && convertedFrom_ == f)
        return {};
    AVCodecContext* c = codec_.get();
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, f.channelCount);
    SwrContext* swr = nullptr;
    int status = swr_alloc_set_opts2(&swr, &c->ch_layout, c->sample_fmt, c->sample_rate, &layout,
                                     avFormatOf(f), f.sampleRate, 0, nullptr);
    av_channel_layout_uninit(&layout);
    converter_.reset(swr);
    if (status < 0 || swr_init(swr) < 0)
        return writerError(15, "Could not convert the appended sound.");
    convertedFrom_ = f;
    return {};
}

foundation::Result<void> AudioTrackWriter::encodeWaiting(bool all) {
    AVCodecContext* c = codec_.get();
    int chunk = c->frame_size > 0 ? c->frame_size : 1024;
    while (av_audio_fifo_size(waiting_.get()) >= chunk ||
           (all && av_audio_fifo_size(waiting_.get()) > 0)) {
        int count = std::min(chunk, av_audio_fifo_size(waiting_.get()));
        auto frame = makeAudioFrame(*c, count);
        if (!frame)
            return frame.error();
        av_audio_fifo_read(waiting_.get(), reinterpret_cast<void**>(frame.value()->data), count);
        frame.value()->pts = nextSample_;
        nextSample_ += count;
        if (auto sent = send(frame.value().get()); !sent)
            return sent;
    }
    return {};
}

} // namespace lumora::media
