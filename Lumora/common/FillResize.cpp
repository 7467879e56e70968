/*
 * Computes where a picture goes to aspect-fill a target, and redraws a picture into a new one of a
 * given size at that place.
 */
#include "common/FillResize.h"

#include "gfx/GraphicsContext.h"
#include "ui/Screen.h"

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
    // Example: 100 by 50 into 200 by 200 gives sx 2 and sy 4; sx < sy, so it is drawn 400 by 200
    // at x = -100, cutting 100 from each side.
    if (sy < sx)
        return {0, (H - ih * sx) / 2, iw * sx, ih * sx};
    if (sx < sy)
        return {(W - iw * sy) / 2, 0, iw * sy, ih * sy};
    return {0, 0, iw * sy, ih * sy};
}

std::optional<gfx::Image> aspectFillImage(const gfx::Image& image, gfx::Size size) {
    auto context = gfx::GraphicsContext::imageContext(size, false, ui::Screen::main().scale());
    if (!context)
        return std::nullopt;
    context->drawImage(image, aspectFillRect(image.size(), size));
    gfx::Image filled = context->makeImage();
    // An empty drawing is reported like a failed context.
    if (filled.isEmpty())
        return std::nullopt;
    return filled;
}

} // namespace lumora
