#pragma once

#include "foundation/Error.h"
#include "gfx/Image.h"
#include "vision/WatermarkElement.h"

#include <memory>
#include <vector>

namespace lumora::media {
class PixelBuffer;
}

namespace lumora::vision {

// The elements of a watermark drawn once onto a transparent picture of the
// video's stored size, then laid over each frame.
class WatermarkOverlay {
public:
    // An error when the size is empty or no picture of it can be made.
    [[nodiscard]] static foundation::Result<WatermarkOverlay>
    draw(const std::vector<std::shared_ptr<WatermarkElement>>& elements, int width, int height);

    int width() const { return layer_.pixelWidth(); }
    int height() const { return layer_.pixelHeight(); }
    const gfx::Image& layer() const { return layer_; }

    // Source-over onto an opaque BGRA picture of the same size: the layer's
    // colours are premultiplied, so they are added unscaled and only the
    // frame underneath is weighed by the layer's transparency.
    void blendOnto(media::PixelBuffer& picture) const;

private:
    explicit WatermarkOverlay(gfx::Image layer);
    void blendRows(media::PixelBuffer& picture, int begin, int end) const;

    gfx::Image layer_;
    // Rows [firstRow_, endRow_) hold something; the rest are left alone.
    int firstRow_ = 0;
    int endRow_ = 0;
};

} // namespace lumora::vision
