#pragma once

#include "gfx/Rect.h"

namespace lumora::ui {

// How content of one size (a picture) is placed in a view's bounds.
enum class ContentMode {
    ScaleToFill,
    AspectFit,
    AspectFill,
    Redraw,
    Center,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
};

// The rect `content` occupies in `bounds` under `mode`; it may reach past
// `bounds` (aspect fill, centre of a large picture).
gfx::Rect contentRect(ContentMode mode, gfx::Size content, const gfx::Rect& bounds);

} // namespace lumora::ui
