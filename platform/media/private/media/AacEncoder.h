#pragma once

#include "foundation/Error.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

struct AVCodecContext;
struct AVPacket;

namespace lumora::media {

// FFmpeg's AAC encoder, set up by the one set of rules every AAC track of
// ours follows: a sample rate AAC carries, the default layout for the
// channel count, and unless the caller asks for a bit rate the encoder's
// own for that layout (69 kbit/s for a lone channel, 128 for a pair, 16 for
// the low-frequency one). Fed planar float samples in any amount, it cuts
// them into the encoder's frames. Private to the media module.
class AacEncoder {
public:
    // Receives each encoded packet (pts/dts in 1/sampleRate).
    using PacketSink = std::function<foundation::Result<void>(AVPacket*)>;

    ~AacEncoder();
    AacEncoder(const AacEncoder&) = delete;
    AacEncoder& operator=(const AacEncoder&) = delete;

    // The rate to encode sound of `wanted` Hz at, for a caller that converts
    // its samples anyway: `wanted` where AAC carries it, otherwise 48000 Hz
    // above 44100 Hz and 44100 Hz up to it.
    static int carriedSampleRate(int wanted);
    // The channel count to encode `wanted` channels as: AAC carries 1 to 8.
    static int carriedChannelCount(int wanted);
    // Refuses a rate or channel count AAC cannot carry. globalHeader: the
    // container wants the codec set-up out of band (MP4, M4A).
    static foundation::Result<std::unique_ptr<AacEncoder>>
    make(int channelCount, int sampleRate, bool globalHeader,
         std::optional<int64_t> bitRate = std::nullopt);

    AVCodecContext* context() const;
    int sampleRate() const;
    int channelCount() const;

    // The time of the first sample pushed, in 1/sampleRate; 0 unless set
    // before the first push.
    void startAt(int64_t sample);
    [[nodiscard]] foundation::Result<void> push(const float* const* planes, int frameCount,
                                                const PacketSink& sink);
    // Pads nothing: the last short frame is encoded as it is, then drained.
    [[nodiscard]] foundation::Result<void> finish(const PacketSink& sink);

private:
    struct State;
    explicit AacEncoder(std::unique_ptr<State> state);
    // Encodes the whole frames waiting; with `all`, the last short one too.
    [[nodiscard]] foundation::Result<void> encodeWaiting(bool all, const PacketSink& sink);
    [[nodiscard]] foundation::Result<void> drain(const PacketSink& sink);

    std::unique_ptr<State> state_;
};

} // namespace lumora::media
