#pragma once

#include "foundation/Error.h"
#include "gfx/Image.h"
#include "gfx/Rect.h"

namespace lumora::vision {

// Where a cut-out's two pictures land on its canvas, in canvas pixels
// (origin top left). Either rectangle may reach past the canvas.
struct CutOutPlacement {
    int width = 0;
    int height = 0;
    // The picture's stored bitmap is stretched over this rectangle...
    gfx::Rect pictureRect;
    // ...and shows only where the mask's stored bitmap, stretched over this
    // one, is light: its luminance is the coverage, so grey lets part through.
    gfx::Rect maskRect;
};

// Draws a picture through a mask onto a fully transparent canvas: a person
// cut out of a photo with the mask the segmentation found for it. Rows are
// split across the shared thread pool. Neither picture's orientation flag is
// applied, and outside the mask's rectangle everything is cut away.
class CutOutCompositor {
public:
    // The canvas at scale 1, upright, premultiplied. An error for a canvas
    // without pixels; an empty picture or mask leaves it transparent.
    [[nodiscard]] static foundation::Result<gfx::Image>
    compose(const gfx::Image& picture, const gfx::Image& mask, const CutOutPlacement& placement);

    // The share of the picture's pixels that are at least half opaque, 0 to
    // 1; 0 for the empty picture. A cut-out that found nobody is all but
    // clear.
    static double visibleShare(const gfx::Image& picture);
};

} // namespace lumora::vision
