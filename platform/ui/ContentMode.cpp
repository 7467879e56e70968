/*
 * Places content of a given size in bounds. The fill modes return the bounds, and the aspect modes
 * scale uniformly about the centre. The rest keep the natural size, centred, then pinned to an
 * edge on each axis their mode names.
 */
#include "ui/ContentMode.h"

#include <algorithm>

namespace lumora::ui {

gfx::Rect contentRect(ContentMode mode, gfx::Size content, const gfx::Rect& bounds) {
    // A size of zero would make the aspect scale divide by zero, so the bounds are returned as
    // they are.
    if (content.width <= 0 || content.height <= 0)
        return bounds;
    double w = content.width;
    double h = content.height;
    switch (mode) {
    case ContentMode::ScaleToFill:
    case ContentMode::Redraw:
        return bounds;
    case ContentMode::AspectFit:
    case ContentMode::AspectFill: {
        double sx = bounds.width() / w;
        double sy = bounds.height() / h;
        // Example: 100x50 content in 200x200 bounds at the origin. Fit takes scale 2 and gives
        // 200x100 at y 50; fill takes scale 4 and gives 400x200 at x -100.
        double s = mode == ContentMode::AspectFit ? std::min(sx, sy) : std::max(sx, sy);
        w *= s;
        h *= s;
        return {bounds.midX() - w / 2, bounds.midY() - h / 2, w, h};
    }
    default:
        break;
    }
    double x = bounds.midX() - w / 2;
    double y = bounds.midY() - h / 2;
    switch (mode) {
    case ContentMode::Top:
    case ContentMode::TopLeft:
    case ContentMode::TopRight:
        y = bounds.minY();
        break;
    case ContentMode::Bottom:
    case ContentMode::BottomLeft:
    case ContentMode::BottomRight:
        y = bounds.maxY() - h;
        break;
    default:
        break;
    }
    switch (mode) {
    case ContentMode::Left:
    case ContentMode::TopLeft:
    case ContentMode::BottomLeft:
        x = bounds.minX();
        break;
    case ContentMode::Right:
    case ContentMode::TopRight:
    case ContentMode::BottomRight:
        x = bounds.maxX() - w;
        break;
    default:
        break;
    }
    return {x, y, w, h};
}

} // namespace lumora::ui
