#pragma once

#include "media/PixelBuffer.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace lumora::media {

// Pictures handed out before, used again once nobody else holds them. A
// fresh picture of HD size is a fresh mapping from the system whose every
// page faults on first touch; reusing one spares that on every frame.
// Belongs to one thread; the pictures it hands out may go anywhere.
class PixelBufferPool {
public:
    explicit PixelBufferPool(size_t capacity) : capacity_(capacity) {}

    // A picture of this size and format with whatever content it held, to
    // be overwritten whole; nothing for an unusable size.
    std::shared_ptr<PixelBuffer> take(int width, int height, PixelFormat format);

private:
    // At most this many are kept; past it the oldest is let go (its holder
    // frees it), so a consumer that keeps many cannot grow the pool.
    size_t capacity_;
    std::vector<std::shared_ptr<PixelBuffer>> kept_;
};

} // namespace lumora::media
