/*
 * Builds Picture values over a shared, immutable Node that holds either a stored bitmap or a
 * producer run at render time, with the node's width and height as the extent. Copies share the
 * node, and clamping only flags the copy. Rendering hands back the stored bitmap, or calls the
 * producer and rejects output of the wrong size.
 */
#include "imaging/Picture.h"

#include "gfx/PixelConversion.h"
#include "imaging/PixelKernels.h"
#include "media/PixelBuffer.h"

namespace lumora::imaging {

struct Picture::Node {
    int width = 0;
    int height = 0;
    gfx::Image bitmap;
    Producer produce;
};

Picture Picture::fromImage(const gfx::Image& image) {
    Picture picture;
    // An image without pixels or native data gives the empty picture, whose width and height read
    // as 0.
    if (image.isEmpty() || !image.nativeData())
        return picture;
    auto node = std::make_shared<Node>();
    node->width = image.pixelWidth();
    node->height = image.pixelHeight();
    node->bitmap = image.withScale(1);
    picture.node_ = std::move(node);
    return picture;
}

// A BGRA frame stores straight colour with B, G, R, A in memory; our bitmaps
// are premultiplied in native order, which is the same bytes on
// little-endian machines for the opaque frames video gives.
foundation::Result<Picture> Picture::fromPixelBuffer(const media::PixelBuffer& frame) {
    // Other formats are refused with error code 1 before any bitmap is allocated.
    if (frame.pixelFormat() != media::PixelFormat::BGRA)
        return foundation::Error{"imaging", 1, "only BGRA frames can be filtered"};
    Bitmap bitmap(frame.width(), frame.height());
    for (int y = 0; y < frame.height(); ++y) {
        const std::uint8_t* src = frame.planeData(0) + size_t(y) * size_t(frame.bytesPerRow(0));
        std::uint8_t* dst = bitmap.row(y);
        for (int x = 0; x < frame.width(); ++x) {
            const std::uint8_t* s = src + x * 4;
            std::uint8_t* d = dst + x * 4;
            std::uint8_t a = s[3];
            d[gfx::kA] = a;
            // Source bytes are B, G, R, A; each colour channel is premultiplied by the frame's
            // alpha as it is written in native order.
            d[gfx::kR] = gfx::premultiply(s[2], a);
            d[gfx::kG] = gfx::premultiply(s[1], a);
            d[gfx::kB] = gfx::premultiply(s[0], a);
        }
    }
    return fromImage(std::move(bitmap).toImage());
}

Picture Picture::lazy(int pixelWidth, int pixelHeight, Producer produce) {
    Picture picture;
    if (pixelWidth <= 0 || pixelHeight <= 0 || !produce)
        return picture;
    auto node = std::make_shared<Node>();
    node->width = pixelWidth;
    node->height = pixelHeight;
    node->produce = std::move(produce);
    picture.node_ = std::move(node);
    return picture;
}

gfx::Rect Picture::extent() const {
    return gfx::Rect(0, 0, pixelWidth(), pixelHeight());
}

int Picture::pixelWidth() const {
    return node_ ? node_->width : 0;
}

int Picture::pixelHeight() const {
    return node_ ? node_->height : 0;
}

Picture Picture::clampedToExtent() const {
    Picture picture = *this;
    // An empty picture stays unclamped.
    picture.clamped_ = !isEmpty();
    return picture;
}

gfx::Image Picture::render(const RenderSettings& settings) const {
    if (!node_)
        return {};
    if (!node_->produce)
        return node_->bitmap;
    gfx::Image image = node_->produce(settings);
    // A producer whose bitmap differs from the declared size gives the empty image rather than a
    // wrong extent.
    if (image.pixelWidth() != node_->width || image.pixelHeight() != node_->height)
        return {};
    return image;
}

} // namespace lumora::imaging
