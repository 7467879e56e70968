/*
 * Builds test pictures from a colour function or from a single colour, and compares pixels by
 * their largest channel difference. Every picture goes through Image::fromPixels as premultiplied
 * RGBA bytes in row order.
 */
#pragma once

#include "gfx/Image.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

namespace lumora::gfx::testing {

// A picture whose every pixel comes from colourAt(x, y) (premultiplied RGBA).
inline Image makePicture(int width, int height, const std::function<Rgba8(int, int)>& colourAt,
                         double scale = 1, ImageOrientation orientation = ImageOrientation::Up) {
    // Bytes are laid out row by row, four per pixel, so a width by height picture gets exactly
    // width * height * 4 of them, the count fromPixels requires.
    std::vector<std::uint8_t> rgba;
    rgba.reserve(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Rgba8 c = colourAt(x, y);
            rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
        }
    return Image::fromPixels(width, height, rgba, scale, orientation);
}

inline Image solidPicture(int width, int height, Rgba8 colour, double scale = 1) {
    return makePicture(
        width, height, [&](int, int) { return colour; }, scale);
}

// Largest channel difference between two pixels.
inline int distance(Rgba8 a, Rgba8 b) {
    // For example, (255, 0, 0, 255) against (240, 10, 0, 255) gives 15, the red difference, not
    // the sum of 25.
    int d = std::abs(a.r - b.r);
    d = std::max(d, std::abs(a.g - b.g));
    d = std::max(d, std::abs(a.b - b.b));
    return std::max(d, std::abs(a.a - b.a));
}

// Every constant except kClear is opaque, so in premultiplied form each equals its straight value.
inline constexpr Rgba8 kRed{255, 0, 0, 255};
inline constexpr Rgba8 kBlue{0, 0, 255, 255};
inline constexpr Rgba8 kWhite{255, 255, 255, 255};
inline constexpr Rgba8 kBlack{0, 0, 0, 255};
inline constexpr Rgba8 kClear{0, 0, 0, 0};

} // namespace lumora::gfx::testing
