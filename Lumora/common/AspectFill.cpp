#include "common/AspectFill.h"

namespace lumora {

gfx::Rect aspectFillRect(gfx::Size source, gfx::Size target) {
    const double iw = source.width, ih = source.height;
    const double W = target.width, H = target.height;
    if (source == target)
        return {0, 0, W, H};
    // An empty picture has nothing to scale; it covers nothing.
    if (iw <= 0 || ih <= 0)
        return {0, 0, 0, 0};
    const double sx = W / iw;
    const double sy = H / ih;
    if (sy < sx)
        return {0, (H - ih * sx) / 2, iw * sx, ih * sx};
    if (sx < sy)
        return {(W - iw * sy) / 2, 0, iw * sy, ih * sy};
    return {0, 0, iw * sy, ih * sy};
}

} // namespace lumora
