/*
 * withImage wraps the image in a shared element; its frame keeps gfx::Rect's default until
 * setFrame is called.
 */
#include "vision/WatermarkElement.h"

namespace lumora::vision {

std::shared_ptr<WatermarkElement> WatermarkElement::withImage(gfx::Image image) {
    return std::make_shared<WatermarkElement>(std::move(image));
}

} // namespace lumora::vision
