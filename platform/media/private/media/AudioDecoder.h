#pragma once

#include "foundation/Error.h"
#include "foundation/Url.h"

#include <cstdint>
#include <memory>
#include <optional>

struct AVCodecParameters;

namespace lumora::media {

// Decodes one audio stream of a media file and converts it on the way out
// (mixdown, resampling, sample format) with libswresample. Private to the
// media module: the audio file classes and the export session read through it.
class AudioDecoder {
public:
    enum class SampleKind { FloatPlanar, FloatInterleaved, Int16Interleaved };

    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    // The first audio stream, or the stream with this index of the file.
    static foundation::Result<std::unique_ptr<AudioDecoder>> open(const foundation::Url& url,
                                                                  int streamIndex = -1);

    // The stream as the container describes it.
    const AVCodecParameters* codecParameters() const;
    int sampleRate() const;
    int channelCount() const;
    // The stream's own sample count at its own rate, when the file says it
    // (a hint only; callers count what read() delivers).
    std::optional<int64_t> durationHint() const;

    // The format read() delivers; the source's rate and channels until set.
    [[nodiscard]] foundation::Result<void> setOutput(SampleKind kind, int sampleRate,
                                                     int channelCount);
    int outputSampleRate() const;
    int outputChannelCount() const;

    // Keeps only the output samples of [startSeconds, startSeconds + duration)
    // of the stream's time line; seeks to the start first.
    [[nodiscard]] foundation::Result<void> limitTo(double startSeconds, double durationSeconds);

    // Delivers up to maxFrames frames into planes (one per channel for
    // FloatPlanar, one interleaved plane otherwise); 0 at the end.
    foundation::Result<int> read(uint8_t* const* planes, int maxFrames);

    struct State; // opaque; public so the decoding steps can take it

private:
    explicit AudioDecoder(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace lumora::media
