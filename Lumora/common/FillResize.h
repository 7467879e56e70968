#pragma once

#include "gfx/Image.h"
#include "gfx/Rect.h"
#include "gfx/Size.h"

#include <optional>

namespace lumora {

// Where a picture of `source` size is drawn to fill `target` exactly: scaled
// by the larger of the two ratios and centred, the overflow cut equally from
// both sides.
gfx::Rect aspectFillRect(gfx::Size source, gfx::Size target);

// A new picture of exactly `size` points, at the main screen's scale, filled
// by `image` as aspectFillRect() places it; nothing when no drawing context
// can be made for that size.
std::optional<gfx::Image> aspectFillImage(const gfx::Image& image, gfx::Size size);

} // namespace lumora
