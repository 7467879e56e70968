#pragma once

#include "gfx/Image.h"
#include "gfx/Rect.h"
#include "gfx/Size.h"

#include <optional>

namespace lumora {

// Turns a picture and a person mask into a cut-out: a new picture the size
// of the mask, in which the picture, scaled to fill the mask and centred on
// it, shows only where the mask is light and is transparent elsewhere.
// Sizes are in points as the pictures report them; both are drawn from
// their stored bitmaps, so an orientation flag is not applied.
class HelperMethods {
public:
    // Where a cut-out draws, in the mask's points (one pixel each).
    struct Layout {
        int pixelWidth = 0;
        int pixelHeight = 0;
        double scale = 1;
        gfx::Rect drawRect; // the scaled picture, centred on the mask
        gfx::Rect clipRect; // the mask
    };
    // Nothing when the mask's size truncates to no pixels on an axis.
    static std::optional<Layout> layout(gfx::Size pictureSize, gfx::Size maskSize);

    // The cut-out at scale 1, upright; nothing without a mask.
    std::optional<gfx::Image> maskImage(const gfx::Image& image,
                                        const gfx::Image& withMaskImage) const;
    // The same cut-out under its other name.
    std::optional<gfx::Image> doImageMask(const gfx::Image& image, const gfx::Image& mask) const;
    // The picture clipped by its own bitmap.
    std::optional<gfx::Image> maskImageWithMask(const gfx::Image& image) const;
};

} // namespace lumora
