/*
 * Builds one float sample array per channel and tracks how many frames hold samples. make checks
 * the format first and turns a failed allocation into an empty result.
 */
#include "media/PcmBuffer.h"

#include <new>
#include <stdexcept>

namespace lumora::media {

std::optional<PcmBuffer> PcmBuffer::make(const AudioFormat& format, uint32_t frameCapacity) {
    if (format.channelCount == 0 || format.channelCount > 64 || !(format.sampleRate > 0))
        return std::nullopt;
    PcmBuffer buffer(format, frameCapacity);
    try {
        buffer.channels_.resize(format.channelCount);
        for (auto& channel : buffer.channels_)
            channel.resize(frameCapacity);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::length_error&) {
        return std::nullopt;
    }
    return buffer;
}

// Moves only the readable length, within the allocated capacity; the channel arrays keep their
// size.
bool PcmBuffer::setFrameLength(uint32_t length) {
    if (length > capacity_)
        return false;
    length_ = length;
    return true;
}

} // namespace lumora::media
