#pragma once

// Internal to the media module (FFmpeg types).

#include "foundation/Error.h"
#include "media/FfmpegHandles.h"
#include "media/SampleBuffer.h"
#include "media/SoundShape.h"

#include <memory>

namespace lumora::media {

struct ReaderOutputSettings;

// Turns decoded sound into PCM sample buffers in the asked layout, timed by
// a running count of output frames that starts at the first decoded frame.
class DecodedSoundConverter {
public:
    explicit DecodedSoundConverter(const ReaderOutputSettings& settings);

    // Starts a new run of samples (after a change of range).
    void restart();
    // The converted frames, or nothing while the resampler holds them back.
    [[nodiscard]] foundation::Result<std::shared_ptr<SampleBuffer>>
    convert(const AVFrame& decoded, int64_t pts, AVRational timeBase);
    // What the resampler still holds once the decoder has run dry.
    std::shared_ptr<SampleBuffer> drain();

private:
    [[nodiscard]] foundation::Result<void> prepare(const AVFrame& decoded);
    [[nodiscard]] foundation::Result<std::shared_ptr<SampleBuffer>>
    run(const uint8_t** input, int inputFrames, int capacity);

    SampleFormat sampleFormat_;
    bool interleaved_;
    int sampleRate_;
    int channelCount_;
    ffmpeg::Swr swr_;
    SoundShape input_; // what swr_ was set up for
    PcmLayout out_;
    int64_t nextFrame_ = 0; // running output sample position
    bool clockSet_ = false;
    bool drained_ = false;
};

} // namespace lumora::media
