#include "media/PixelBufferPool.h"

namespace lumora::media {

std::shared_ptr<PixelBuffer> PixelBufferPool::take(int width, int height, PixelFormat format) {
    for (const auto& picture : kept_) {
        if (picture.use_count() == 1 && picture->width() == width && picture->height() == height &&
            picture->pixelFormat() == format) {
            // Taking a reference reads the count with acquire ordering: what
            // the last other holder did before letting go is visible here (a
            // fence would do as much, but thread checkers do not model it).
            { auto synchronise = picture; }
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
