#pragma once

#include "gfx/Image.h"
#include "gfx/Rect.h"

#include <memory>

namespace lumora::vision {

// A picture laid over a video: drawn over every frame, stretched to its
// frame, a rectangle in the video's stored pixel coordinates (before the
// track's display transform).
class WatermarkElement {
public:
    static std::shared_ptr<WatermarkElement> withImage(gfx::Image image);

    const gfx::Image& image() const { return image_; }
    gfx::Rect frame() const { return frame_; }
    void setFrame(const gfx::Rect& frame) { frame_ = frame; }

    explicit WatermarkElement(gfx::Image image) : image_(std::move(image)) {}

private:
    gfx::Image image_;
    gfx::Rect frame_;
};

} // namespace lumora::vision
