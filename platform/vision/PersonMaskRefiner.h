#pragma once

#include "gfx/Image.h"

namespace lumora::vision {

// Puts a person mask that was found on a small grid back on the photo's own
// edges. Stretched over the photo, the grid's cells show as a staircase
// along the person's outline (shoulders, sleeves, legs). A guided filter,
// with the photo as its guide, fits the mask in every small window as a
// linear function of the photo's colours, so where the mask changes it
// changes where the photo does. The fit is made at full size: the refined
// edge is as sharp as the photo's.
class PersonMaskRefiner {
public:
    // `mask` is opaque grey with the pixel size of the picture's stored
    // bitmap, stretched from cells `cellSize` picture pixels wide. The
    // refined mask in the same form; the mask as it was when the two
    // sizes differ or either is empty.
    static gfx::Image refine(const gfx::Image& mask, const gfx::Image& picture, double cellSize);
};

} // namespace lumora::vision
