/*
 * Builds test pictures pixel by pixel from a colour function or from one colour. It also compares
 * pixels by their largest channel gap and names a few opaque colours and a transparent one.
 */
#pragma once

#include "gfx/Image.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

namespace lumora::testing {

// A picture whose every pixel comes from colourAt(x, y) (premultiplied RGBA).
inline gfx::Image makePicture(int width, int height,
                              const std::function<gfx::Rgba8(int, int)>& colorAt, double scale = 1,
                              gfx::ImageOrientation orientation = gfx::ImageOrientation::Up) {
    std::vector<std::uint8_t> rgba;
    // Four bytes per pixel in R, G, B, A order, rows from top to bottom, handed to fromPixels.
    rgba.reserve(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            gfx::Rgba8 c = colorAt(x, y);
            rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
        }
    return gfx::Image::fromPixels(width, height, rgba, scale, orientation);
}

inline gfx::Image solidPicture(int width, int height, gfx::Rgba8 color, double scale = 1) {
    // Orientation stays at its default, Up.
    return makePicture(
        width, height, [&](int, int) { return color; }, scale);
}

// Largest channel difference between two pixels.
inline int distance(gfx::Rgba8 a, gfx::Rgba8 b) {
    // Example: (255,0,0,255) against (250,10,0,255) gives 10, the green gap.
    int d = std::abs(a.r - b.r);
    d = std::max(d, std::abs(a.g - b.g));
    d = std::max(d, std::abs(a.b - b.b));
    return std::max(d, std::abs(a.a - b.a));
}

inline constexpr gfx::Rgba8 kRed{255, 0, 0, 255};
inline constexpr gfx::Rgba8 kBlue{0, 0, 255, 255};
inline constexpr gfx::Rgba8 kWhite{255, 255, 255, 255};
inline constexpr gfx::Rgba8 kBlack{0, 0, 0, 255};
inline constexpr gfx::Rgba8 kClear{0, 0, 0, 0};

} // namespace lumora::testing
