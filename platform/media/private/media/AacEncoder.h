#pragma once

#include "foundation/Error.h"

#include <cstdint>
#include <functional>
#include <memory>

struct AVCodecContext;
struct AVPacket;

namespace lumora::media {

// FFmpeg's AAC encoder fed with planar float samples in any amount; it cuts
// them into the encoder's frame size. Private to the media module.
class AacEncoder {
public:
    // Receives each encoded packet (pts/dts in 1/sampleRate).
    using PacketSink = std::function<foundation::Result<void>(AVPacket*)>;

    ~AacEncoder();
    AacEncoder(const AacEncoder&) = delete;
    AacEncoder& operator=(const AacEncoder&) = delete;

    // globalHeader: the container wants the codec set-up out of band (MP4, M4A).
    static foundation::Result<std::unique_ptr<AacEncoder>> make(int channelCount, int sampleRate,
                                                                bool globalHeader);

    AVCodecContext* context() const;
    int sampleRate() const;
    int channelCount() const;

    [[nodiscard]] foundation::Result<void> push(const float* const* planes, int frameCount,
                                                const PacketSink& sink);
    // Pads nothing: the last short frame is encoded as it is, then drained.
    [[nodiscard]] foundation::Result<void> finish(const PacketSink& sink);

private:
    struct State;
    explicit AacEncoder(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace lumora::media
