/*
 * Writes one audio track into an FFmpeg output, either as AAC through AacEncoder or as 16-bit
 * big-endian PCM through a plain codec context, chosen by open(). encode() sets the sample clock
 * from the first item's time. It then converts each appended buffer with a resampler to the
 * encoder's format, rebuilding that resampler when the input layout changes, and hands the result
 * to the encoder. flush() drains the resampler and then the encoder. close() drops the AAC encoder
 * before the base track closes.
 */
#include "media/AudioTrackWriter.h"

#include <algorithm>
#include <vector>

namespace lumora::media {

namespace {

// Every layout that is not Int16 is treated as 32-bit float, planar unless interleaved.
AVSampleFormat avFormatOf(const PcmLayout& f) {
    if (f.sampleFormat == SampleFormat::Int16)
        return f.interleaved ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S16P;
    return f.interleaved ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_FLTP;
}

foundation::Error outOfMemory() {
    return writerError(WriterError::OutOfMemory, "Out of memory.");
}

foundation::Error conversionFailed() {
    return writerError(WriterError::Conversion, "Could not convert the appended sound.");
}

foundation::Error encoderNotStarted(const std::string& why) {
    return writerError(WriterError::EncoderOpen,
                       "Could not start the audio encoder (" + why + ").");
}

// The frame takes the encoder's format, rate and channel layout, and its buffers are allocated for
// sampleCount samples with FFmpeg's default alignment.
foundation::Result<ffmpeg::Frame> makeAudioFrame(const AVCodecContext& c, int sampleCount) {
    ffmpeg::Frame frame = ffmpeg::makeFrame();
    if (!frame)
        return outOfMemory();
    frame->nb_samples = sampleCount;
    frame->format = c.sample_fmt;
    frame->sample_rate = c.sample_rate;
    av_channel_layout_copy(&frame->ch_layout, &c.ch_layout);
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return outOfMemory();
    return frame;
}

} // namespace

AudioTrackWriter::AudioTrackWriter(const AssetWriterInput& input)
    : settings_(input.audioSettings()) {}

foundation::Result<void> AudioTrackWriter::open(AVFormatContext* output, const Start&) {
    // Only LinearPcmBigEndian16 selects PCM; every other codec setting is written as AAC.
    if (settings_.codec == AudioCodec::LinearPcmBigEndian16)
        return openPcm(output);
    return openAac(output);
}

// The appended sound is converted anyway, so a rate or channel count AAC
// cannot carry is written at one it can.
foundation::Result<void> AudioTrackWriter::openAac(AVFormatContext* output) {
    std::optional<int64_t> bitRate;
    // A missing or non-positive bit rate is passed as none.
    if (settings_.bitRate && *settings_.bitRate > 0)
        bitRate = *settings_.bitRate;
    auto made = AacEncoder::make(AacEncoder::carriedChannelCount(settings_.channelCount),
                                 AacEncoder::carriedSampleRate(settings_.sampleRate),
                                 (output->oformat->flags & AVFMT_GLOBALHEADER) != 0, bitRate);
    if (!made)
        return encoderNotStarted(made.error().description());
    aac_ = std::move(made.value());
    // The timescale follows the encoder's actual rate, which may differ from the requested one.
    timescale_ = aac_->sampleRate();
    return addStream(output, *aac_->context());
}

foundation::Result<void> AudioTrackWriter::openPcm(AVFormatContext* output) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16BE);
    if (!codec)
        return writerError(WriterError::NoEncoder, "No audio encoder is available.");
    codec_.reset(avcodec_alloc_context3(codec));
    if (!codec_)
        return outOfMemory();
    AVCodecContext* c = codec_.get();
    c->sample_fmt = AV_SAMPLE_FMT_S16;
    c->sample_rate = settings_.sampleRate;
    // At least one channel is used even when the settings say 0.
    av_channel_layout_default(&c->ch_layout, std::max(1, settings_.channelCount));
    c->time_base = AVRational{1, settings_.sampleRate};
    if (output->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int status = avcodec_open2(c, codec, nullptr);
    if (status < 0)
        return encoderNotStarted(ffmpeg::errorText(status));
    timescale_ = settings_.sampleRate;
    return addStream(output, *c);
}

AVCodecContext& AudioTrackWriter::encoder() const {
    // Valid only after open(): the AAC context when AAC was opened, otherwise the PCM context.
    return aac_ ? *aac_->context() : *codec_;
}

foundation::Result<void> AudioTrackWriter::encode(const AssetWriterItem& item) {
    const SampleBuffer& sample = *item.sample;
    // The first item fixes the clock. A time of 1.5 s at 48000 Hz starts at sample 72000, and a
    // non-numeric time starts at 0.
    if (!clockSet_) {
        nextSample_ =
            item.time.isNumeric() ? item.time.convertScale(encoder().sample_rate).value : 0;
        // AAC stamps its own packets, so it is told the start sample.
        if (aac_)
            aac_->startAt(nextSample_);
        clockSet_ = true;
    }
    // Returns early when the resampler cannot be set up for this input layout.
    if (auto converting = convertFrom(sample.audioFormat()); !converting)
        return converting;
    std::vector<const uint8_t*> in;
    for (const auto& plane : sample.planes())
        in.push_back(plane.data());
    return convertAndEncode(in.data(), sample.frameCount());
}

// Without input, the samples a resampling converter still holds.
foundation::Result<void> AudioTrackWriter::convertAndEncode(const uint8_t** in, int frameCount) {
    // The resampler's upper bound on output for this input plus what it still holds; 0 means there
    // is nothing to produce.
    int capacity = swr_get_out_samples(converter_.get(), frameCount);
    if (capacity <= 0)
        return {};
    auto converted = makeAudioFrame(encoder(), capacity);
    if (!converted)
        return converted.error();
    AVFrame& out = *converted.value();
    int produced = swr_convert(converter_.get(), out.data, capacity, in, frameCount);
    if (produced < 0)
        return conversionFailed();
    // The frame is trimmed to what the resampler actually delivered.
    out.nb_samples = produced;
    return encodeConverted(out);
}

// AAC cuts the samples into its frames; PCM takes them as they come.
foundation::Result<void> AudioTrackWriter::encodeConverted(AVFrame& frame) {
    if (frame.nb_samples <= 0)
        return {};
    if (aac_)
        return aac_->push(reinterpret_cast<const float* const*>(frame.extended_data),
                          frame.nb_samples, packetSink());
    // PCM frames are stamped in samples back to back: starting at 72000, a 1024-sample frame moves
    // the next one to 73024.
    frame.pts = nextSample_;
    nextSample_ += frame.nb_samples;
    return send(&frame);
}

AacEncoder::PacketSink AudioTrackWriter::packetSink() {
    // The sink captures this, so it is only valid while the writer lives.
    return [this](AVPacket* packet) { return writePacket(*packet); };
}

foundation::Result<void> AudioTrackWriter::flush() {
    if (!isOpen())
        return {};
    if (converter_) {
        // Null input drains the samples the resampler still holds, before the encoder itself is
        // finished.
        if (auto rest = convertAndEncode(nullptr, 0); !rest)
            return rest;
    }
    if (aac_)
        return aac_->finish(packetSink());
    // PCM has no buffering of its own here, so the base track's flush finishes it.
    return AssetWriterTrack::flush();
}

void AudioTrackWriter::close() {
    // The AAC encoder is dropped before the base track closes.
    aac_.reset();
    AssetWriterTrack::close();
}

foundation::Result<void> AudioTrackWriter::convertFrom(const PcmLayout& f) {
    // The converter is kept while the input layout stays the same.
    if (converter_ && convertedFrom_ == f)
        return {};
    AVCodecContext& c = encoder();
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, f.channelCount);
    SwrContext* swr = nullptr;
    // The output side is the encoder's layout, format and rate; the input uses the default channel
    // order for its count.
    int status = swr_alloc_set_opts2(&swr, &c.ch_layout, c.sample_fmt, c.sample_rate, &layout,
                                     avFormatOf(f), f.sampleRate, 0, nullptr);
    av_channel_layout_uninit(&layout);
    converter_.reset(swr);
    // On failure convertedFrom_ is left unchanged, so the next buffer tries to build the converter
    // again.
    if (status < 0 || swr_init(swr) < 0)
        return conversionFailed();
    convertedFrom_ = f;
    return {};
}

} // namespace lumora::media
