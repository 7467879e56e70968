#pragma once

#include "gfx/Color.h"
#include "gfx/Size.h"

namespace lumora::ui {

// The drawing attributes a view's layer adds to its background: rounded
// corners, a border drawn inside the bounds, a drop shadow, and clipping of
// content and subviews to the (rounded) bounds.
struct LayerLook {
    double cornerRadius = 0;
    double borderWidth = 0;
    gfx::Color borderColor = gfx::Color::black();
    gfx::Color shadowColor = gfx::Color::black();
    gfx::Size shadowOffset{0, -3};
    double shadowOpacity = 0;
    double shadowRadius = 3;
    bool masksToBounds = false;

    friend bool operator==(const LayerLook&, const LayerLook&) = default;
};

} // namespace lumora::ui
