#pragma once

#include "foundation/Error.h"
#include "gfx/Image.h"
#include "gfx/Rect.h"

#include <functional>
#include <memory>

namespace lumora::media {
class PixelBuffer;
}

namespace lumora::imaging {

struct RenderSettings;

// A picture to filter: a recipe that yields pixels over its extent when a
// Context renders it. A picture made from a bitmap holds those pixels; a
// filter's output holds the filter and its input, so setting up a chain of
// filters costs nothing until the render. Copies are cheap and immutable,
// so pictures may cross threads.
//
// The extent is in pixels, origin (0, 0), as wide and high as the bitmap.
// Filters read pixels outside the extent as transparent, unless the picture
// is clamped to its extent: then its edge pixels repeat outwards.
class Picture {
public:
    Picture() = default;

    // The stored bitmap of the image (its orientation is not applied, its
    // scale is ignored). The empty image gives the empty picture.
    static Picture fromImage(const gfx::Image& image);
    // A BGRA frame of the compositor. Other pixel formats are refused: the
    // compositor converts its NV12 frames to BGRA before a filter sees them.
    [[nodiscard]] static foundation::Result<Picture>
    fromPixelBuffer(const media::PixelBuffer& frame);

    bool isEmpty() const { return !node_; }
    gfx::Rect extent() const;
    int pixelWidth() const;
    int pixelHeight() const;

    bool isClampedToExtent() const { return clamped_; }
    // The same picture whose edge pixels repeat outwards without end.
    Picture clampedToExtent() const;

    // A picture computed on render: produce gets the render's settings and
    // must return a bitmap of the given size (empty when it fails).
    using Producer = std::function<gfx::Image(const RenderSettings&)>;
    static Picture lazy(int pixelWidth, int pixelHeight, Producer produce);

    // The pixels over the extent; the empty image when there are none.
    gfx::Image render(const RenderSettings& settings) const;

private:
    struct Node;
    std::shared_ptr<const Node> node_;
    bool clamped_ = false;
};

// How a render runs: on how many threads the rows of one picture are split.
struct RenderSettings {
    // 0: every core.
    int threadCount = 0;
};

} // namespace lumora::imaging
