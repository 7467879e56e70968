/*
 * A width and height that count as empty when either is zero or below.
 */
#pragma once

namespace lumora::gfx {

struct Size {
    double width = 0;
    double height = 0;

    friend bool operator==(const Size&, const Size&) = default;
    bool isEmpty() const { return width <= 0 || height <= 0; }
};

} // namespace lumora::gfx
