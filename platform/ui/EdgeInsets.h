/*
 * Insets for four edges; inset() moves a rect's origin by left and top and shrinks its size by
 * both insets of each axis.
 */
#pragma once

#include "gfx/Rect.h"

namespace lumora::ui {

struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;

    friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;

    gfx::Rect inset(const gfx::Rect& r) const {
        return {r.x() + left, r.y() + top, r.width() - left - right, r.height() - top - bottom};
    }
};

} // namespace lumora::ui
