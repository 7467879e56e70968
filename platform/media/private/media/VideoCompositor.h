#pragma once

#include "gfx/AffineTransform.h"
#include "media/PixelBuffer.h"

#include <memory>
#include <vector>

namespace lumora::media {

// Draws the layers of one output frame into a new picture. Shared by the
// export and the player: one compositor renders one frame at a time (use
// one per thread). Pictures are NV12 full range (BGRA layers are converted
// first); the output is NV12 full range, black where no layer draws. Row
// work is split across threads; identity, whole-pixel moves, axis-aligned
// scaling and quarter turns take exact fast paths, any other transform a
// bilinear one. Nothing is letterboxed: a layer lands where its transform
// puts it, and what falls outside the frame is cut off.
class VideoCompositor {
public:
    struct Layer {
        std::shared_ptr<const PixelBuffer> picture;
        // From the picture's pixel coordinates to the frame's.
        gfx::AffineTransform transform;
        float opacity = 1;
    };

    VideoCompositor();
    ~VideoCompositor();
    VideoCompositor(const VideoCompositor&) = delete;
    VideoCompositor& operator=(const VideoCompositor&) = delete;

    // layers: the topmost first. Nothing for an absurd size.
    std::shared_ptr<PixelBuffer> render(int width, int height, const std::vector<Layer>& layers);

    // Picture conversions the renderers need, on the same threads.
    std::shared_ptr<PixelBuffer> convert(const PixelBuffer& picture, PixelFormat format);
    // A picture of another size (same format).
    std::shared_ptr<PixelBuffer> scaled(const PixelBuffer& picture, int width, int height);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace lumora::media
