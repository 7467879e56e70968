#pragma once

#include "gfx/Image.h"
#include "gfx/PixelConversion.h"
#include "imaging/Context.h"
#include "imaging/Filter.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumora::imaging::test {

// An opaque picture whose straight colour at (x, y) is colour(x, y).
inline gfx::Image makePicture(int width, int height,
                              const std::function<gfx::Rgba8(int, int)>& color) {
    std::vector<std::uint8_t> rgba;
    rgba.reserve(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            gfx::Rgba8 c = color(x, y);
            rgba.insert(rgba.end(), {c.r, c.g, c.b, 255});
        }
    return gfx::Image::fromPixels(width, height, rgba);
}

inline gfx::Image flatPicture(int width, int height, gfx::Rgba8 color) {
    return makePicture(width, height, [&](int, int) { return color; });
}

// Gradients, stripes and a bright disc: something for every filter to change.
inline gfx::Image busyPicture(int width = 96, int height = 64) {
    return makePicture(width, height, [&](int x, int y) {
        int dx = x - width / 2, dy = y - height / 2;
        bool disc = dx * dx + dy * dy < (height / 4) * (height / 4);
        std::uint8_t stripe = ((x / 6) % 2) ? 40 : 0;
        if (disc)
            return gfx::Rgba8{250, 240, 200, 255};
        return gfx::Rgba8{std::uint8_t(x * 255 / width), std::uint8_t(y * 255 / height),
                          std::uint8_t(120 + stripe), 255};
    });
}

// The filter's output of the picture with its defaults and the given values.
inline gfx::Image
applyFilter(const std::string& name, const gfx::Image& picture,
            const std::vector<std::pair<std::string, ParameterValue>>& values = {}) {
    auto filter = Filter::make(name);
    if (!filter)
        return {};
    filter->setInputImage(Picture::fromImage(picture));
    for (const auto& [key, value] : values) {
        if (!filter->setValue(key, value))
            return {};
    }
    auto output = filter->outputImage();
    if (!output)
        return {};
    return Context().render(*output).value_or(gfx::Image());
}

} // namespace lumora::imaging::test

namespace lumora::imaging::test {

struct Stats {
    double mean = 0;
    double variance = 0;
};

// Mean and variance of one channel (0 red, 1 green, 2 blue, 3 alpha) over
// the straight RGBA pixels.
inline Stats channelStats(const gfx::Image& image, int channel) {
    auto pixels = image.straightRgbaPixels();
    double sum = 0, squares = 0;
    size_t n = pixels.size() / 4;
    for (size_t i = 0; i < n; ++i) {
        double v = pixels[i * 4 + size_t(channel)];
        sum += v;
        squares += v * v;
    }
    double mean = sum / double(n);
    return {mean, squares / double(n) - mean * mean};
}

inline gfx::Rgba8 straightPixel(const gfx::Image& image, int x, int y) {
    auto p = image.pixel(x, y);
    return {gfx::unpremultiply(p.r, p.a), gfx::unpremultiply(p.g, p.a),
            gfx::unpremultiply(p.b, p.a), p.a};
}

} // namespace lumora::imaging::test
