#pragma once

#include "media/AudioFormat.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace lumora::media {

// Decoded audio in memory: a float array per channel, frameCapacity frames
// long, of which the first frameLength hold samples.
class PcmBuffer {
public:
    // Nothing when the format is unusable or the memory cannot be had.
    static std::optional<PcmBuffer> make(const AudioFormat& format, uint32_t frameCapacity);

    const AudioFormat& format() const { return format_; }
    uint32_t frameCapacity() const { return capacity_; }
    uint32_t frameLength() const { return length_; }
    // False (and no change) beyond the capacity.
    bool setFrameLength(uint32_t length);
    // Distance between two frames in a channel's array: always 1 here.
    uint32_t stride() const { return 1; }

    float* floatChannelData(uint32_t channel) { return channels_[channel].data(); }
    const float* floatChannelData(uint32_t channel) const { return channels_[channel].data(); }

private:
    PcmBuffer(const AudioFormat& format, uint32_t capacity)
        : format_(format), capacity_(capacity) {}

    AudioFormat format_;
    uint32_t capacity_ = 0;
    uint32_t length_ = 0;
    std::vector<std::vector<float>> channels_;
};

} // namespace lumora::media
