#pragma once

// Internal to the media module (FFmpeg types).

#include "media/FfmpegHandles.h"

#include <cstdint>

namespace lumora::media {

// What a resampler is set up for on its input side: a decoded frame of
// another shape (a stream that changes its channels between programmes)
// needs a new one, or the old one reads planes the frame does not have.
struct SoundShape {
    int channels = 0;
    int order = AV_CHANNEL_ORDER_UNSPEC;
    uint64_t mask = 0; // the channels, where the order names them by bits
    int format = AV_SAMPLE_FMT_NONE;
    int rate = 0;

    static SoundShape of(const AVFrame& frame) {
        const AVChannelLayout& layout = frame.ch_layout;
        bool masked =
            layout.order == AV_CHANNEL_ORDER_NATIVE || layout.order == AV_CHANNEL_ORDER_AMBISONIC;
        return {layout.nb_channels, int(layout.order), masked ? layout.u.mask : 0, frame.format,
                frame.sample_rate};
    }
    friend bool operator==(const SoundShape&, const SoundShape&) = default;
};

} // namespace lumora::media
