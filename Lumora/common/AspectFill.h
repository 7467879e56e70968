#pragma once

#include "gfx/Rect.h"
#include "gfx/Size.h"

namespace lumora {

// Where a picture of `source` size is drawn to fill `target` exactly: scaled
// by the larger of the two ratios and centred, the overflow cut equally from
// both sides.
gfx::Rect aspectFillRect(gfx::Size source, gfx::Size target);

} // namespace lumora
