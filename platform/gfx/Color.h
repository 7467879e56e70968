/*
 * Plain RGBA value with a few factory helpers. rgb maps 0 to 255 channels into 0 to 1, so rgb(255,
 * 128, 0) is (1, about 0.502, 0). withAlpha keeps the channels and replaces only the opacity.
 */
#pragma once

namespace lumora::gfx {

// Straight (not premultiplied) RGBA, each component 0...1.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    friend bool operator==(const Color&, const Color&) = default;

    static Color black() { return {0, 0, 0, 1}; }
    static Color white() { return {1, 1, 1, 1}; }
    static Color clear() { return {0, 0, 0, 0}; }
    static Color rgb(int r, int g, int b, double alpha = 1) {
        return {r / 255.0, g / 255.0, b / 255.0, alpha};
    }
    Color withAlpha(double newAlpha) const { return {red, green, blue, newAlpha}; }
};

} // namespace lumora::gfx
