#pragma once

#include "gfx/Color.h"
#include "gfx/Size.h"

namespace lumora::gfx {

// A soft shadow cast by what is drawn: the drawing's coverage, moved by
// offset, blurred (blurRadius is about two standard deviations) and painted
// in color. Offset and blur are in the user space the drawing is made in.
struct Shadow {
    Color color = Color::black().withAlpha(1.0 / 3);
    Size offset{0, 3};
    double blurRadius = 3;
};

} // namespace lumora::gfx
