#include "media/PixelBufferPool.h"

#include <atomic>

namespace lumora::media {

std::shared_ptr<PixelBuffer> PixelBufferPool::take(int width, int height, PixelFormat format) {
    for (const auto& picture : kept_) {
        if (picture.use_count() == 1 && picture->width() == width && picture->height() == height &&
            picture->pixelFormat() == format) {
            // Pairs with the release of the last other holder's reference.
            std::atomic_thread_fence(std::memory_order_acquire);
            return picture;
        }
    }
    auto picture = PixelBuffer::make(width, height, format);
    if (!picture || capacity_ == 0)
        return picture;
    if (kept_.size() >= capacity_)
        kept_.erase(kept_.begin());
    kept_.push_back(picture);
    return picture;
}

} // namespace lumora::media
