/*
 * Resamples decoded audio frames into sample buffers with the asked format, rate and channel
 * count. Each value left unset falls back to the first frame's. prepare rebuilds the resampler
 * only when the input's shape changes, and it keeps the output layout fixed. convert sets a frame
 * clock from the first pts and then stamps each buffer from a running count of frames produced.
 * drain flushes what is still buffered, once per restart.
 */
#include "media/DecodedSoundConverter.h"

#include "media/AssetReaderTrackOutput.h"
#include "media/ReaderError.h"

#include <vector>

namespace lumora::media {

using foundation::Result;

namespace {

// Only Int16 gets 16-bit formats; every other format becomes 32-bit float.
AVSampleFormat avSampleFormat(SampleFormat format, bool interleaved) {
    if (format == SampleFormat::Int16)
        return interleaved ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S16P;
    return interleaved ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_FLTP;
}

foundation::Error conversionError() {
    return readerError(ReaderError::SoundConversion, "Could not convert the decoded sound.");
}

} // namespace

DecodedSoundConverter::DecodedSoundConverter(const ReaderOutputSettings& settings)
    : sampleFormat_(settings.sampleFormat), interleaved_(settings.interleaved),
      sampleRate_(settings.sampleRate), channelCount_(settings.channelCount) {}

// The resampler and output layout are kept; only the clock and the drain are reset, so the next
// pts sets the time again.
void DecodedSoundConverter::restart() {
    clockSet_ = false;
    drained_ = false;
}

// The output keeps the layout of the first frame (or the asked one) when a
// later frame changes shape: only the input side of the resampler follows.
Result<void> DecodedSoundConverter::prepare(const AVFrame& decoded) {
    SoundShape shape = SoundShape::of(decoded);
    // Frames of the same shape as the last one reuse the resampler as it is.
    if (swr_ && shape == input_)
        return {};
    AVChannelLayout outLayout{}; // a copy into it frees what it holds first
    // Precedence: the established output, then the asked count, then the frame's. Example: with no
    // asked count, a first stereo frame sets 2 channels, and a later mono frame still comes out as
    // 2.
    int channels = out_.channelCount > 0 ? out_.channelCount
                   : channelCount_ > 0   ? channelCount_
                                         : decoded.ch_layout.nb_channels;
    // With matching counts the decoded layout is kept; otherwise the default layout for that count
    // is used.
    if (channels == decoded.ch_layout.nb_channels)
        av_channel_layout_copy(&outLayout, &decoded.ch_layout);
    else
        av_channel_layout_default(&outLayout, channels);
    int rate = out_.sampleRate > 0 ? out_.sampleRate
               : sampleRate_ > 0   ? sampleRate_
                                   : decoded.sample_rate;
    SwrContext* swr = nullptr;
    int status =
        swr_alloc_set_opts2(&swr, &outLayout, avSampleFormat(sampleFormat_, interleaved_), rate,
                            const_cast<AVChannelLayout*>(&decoded.ch_layout),
                            AVSampleFormat(decoded.format), decoded.sample_rate, 0, nullptr);
    av_channel_layout_uninit(&outLayout);
    swr_.reset(swr);
    if (status >= 0 && decoded.ch_layout.nb_channels == 1 && channels > 1) {
        // Mono spread over several channels plays at full level in each.
        std::vector<double> matrix(size_t(channels), 1.0);
        status = swr_set_matrix(swr, matrix.data(), 1);
    }
    if (status < 0 || swr_init(swr) < 0) {
        swr_.reset();
        return conversionError();
    }
    // Recorded only after a successful init; a failure resets swr_ but leaves the earlier layout,
    // so a retry keeps the same output.
    out_ = PcmLayout{rate, channels, sampleFormat_, interleaved_};
    input_ = shape;
    return {};
}

Result<std::shared_ptr<SampleBuffer>>
DecodedSoundConverter::convert(const AVFrame& decoded, int64_t pts, AVRational timeBase) {
    if (auto prepared = prepare(decoded); !prepared)
        return prepared.error();
    if (!clockSet_) {
        // Example: pts 90000 in a 1/90000 time base at 48000 Hz gives frame 48000, which is one
        // second. A missing pts starts at zero, and later pts values are never read.
        nextFrame_ =
            pts != AV_NOPTS_VALUE ? av_rescale_q(pts, timeBase, AVRational{1, out_.sampleRate}) : 0;
        clockSet_ = true;
    }
    // The bound includes samples still held in the resampler.
    int capacity = swr_get_out_samples(swr_.get(), decoded.nb_samples);
    if (capacity < 0)
        return conversionError();
    return run(const_cast<const uint8_t**>(decoded.extended_data), decoded.nb_samples, capacity);
}

std::shared_ptr<SampleBuffer> DecodedSoundConverter::drain() {
    // Without a resampler, or after one drain, this gives null until restart.
    if (!swr_ || drained_)
        return nullptr;
    drained_ = true;
    int capacity = swr_get_out_samples(swr_.get(), 0);
    if (capacity <= 0)
        return nullptr;
    auto tail = run(nullptr, 0, capacity);
    return tail ? tail.value() : nullptr;
}

// Runs the resampler into fresh planes; nothing when it produced no frames.
Result<std::shared_ptr<SampleBuffer>> DecodedSoundConverter::run(const uint8_t** input,
                                                                 int inputFrames, int capacity) {
    // Interleaved output has one plane holding every channel; planar has one plane per channel.
    // Example: stereo float has 8 bytes per frame in one plane, or 4 bytes in each of two planes.
    int planeCount = out_.interleaved ? 1 : out_.channelCount;
    size_t frameBytes = size_t(out_.bytesPerSample()) * (out_.interleaved ? out_.channelCount : 1);
    std::vector<std::vector<uint8_t>> planes(planeCount,
                                             std::vector<uint8_t>(size_t(capacity) * frameBytes));
    std::vector<uint8_t*> pointers;
    for (auto& p : planes)
        pointers.push_back(p.data());
    int produced = swr_convert(swr_.get(), pointers.data(), capacity, input, inputFrames);
    if (produced < 0)
        return conversionError();
    // No output succeeds with a null buffer and leaves the clock where it was.
    if (produced == 0)
        return std::shared_ptr<SampleBuffer>();
    for (auto& p : planes)
        p.resize(size_t(produced) * frameBytes);
    // Time comes from the running frame count at the output rate, so consecutive buffers join with
    // no gap.
    Time at = Time::make(nextFrame_, out_.sampleRate);
    nextFrame_ += produced;
    return SampleBuffer::makeAudio(out_, std::move(planes), produced, at);
}

} // namespace lumora::media
