// Black-and-white print screens: dots, rings and lines whose thickness
// follows the brightness.

#include "imaging/FilterKeys.h"
#include "imaging/FilterRegistry.h"
#include "imaging/PixelKernels.h"

#include <numbers>

namespace lumora::imaging {

namespace {

// Selects the pattern at compile time as halftone's template argument.
enum class Screen { Dots, Rings, Lines };

// pattern(u, v) in 0...1 over the screen's own axes (filter coordinates,
// y up, rotated by the angle); a pixel is white where its brightness is
// above the pattern, with an edge as soft as the sharpness allows.
template <Screen kind> gfx::Image halftone(const FilterRequest& request, double angle) {
    gfx::Point center = request.pixelPosition(kInputCenterKey);
    // Widths below 1 pixel are raised to 1, which keeps k finite and the period at least one
    // pixel.
    float width = float(std::max(request.scalar(kInputWidthKey), 1.0));
    // The default sharpness 0.7 gives a softness of 0.3 * 0.5 + 0.02 = 0.17; a sharpness of 1
    // gives 0.02, and 0 gives 0.52.
    float softness =
        float(1 - std::clamp(request.scalar(kInputSharpnessKey), 0.0, 1.0)) * 0.5f + 0.02f;
    float c = float(std::cos(angle)), s = float(std::sin(angle));
    // Turns the width into one pattern period: at the default width of 6, k is about 1.047, so the
    // cosine repeats every 6 pixels.
    const float k = 2 * std::numbers::pi_v<float> / width;
    return mapPixels(request.input(), request.settings().threadCount,
                     [&](int x, int y, const std::uint8_t* src, std::uint8_t* dst) {
                         // Measures from the pixel's centre, with dy flipped so that it grows
                         // upward like the filter's coordinates.
                         float dx = float(x + 0.5 - center.x), dy = float(center.y - (y + 0.5));
                         float u = c * dx + s * dy, v = -s * dx + c * dy;
                         float pattern;
                         // Each pattern stays within 0 to 1: the dots average two cosines, the
                         // rings follow the distance from the centre, and the lines follow v only.
                         if constexpr (kind == Screen::Dots)
                             pattern = 0.5f + 0.25f * (std::cos(k * u) + std::cos(k * v));
                         else if constexpr (kind == Screen::Rings)
                             pattern = 0.5f + 0.5f * std::cos(k * std::sqrt(u * u + v * v));
                         else
                             pattern = 0.5f + 0.5f * std::cos(k * v);
                         float l = luminance(readStraight(src));
                         float grey = smoothstep(-softness, softness, l - pattern);
                         // The result is written as grey, with the source's own alpha kept.
                         writeStraight(dst, {grey, grey, grey}, src[gfx::kA]);
                     });
}

gfx::Image dotScreen(const FilterRequest& request) {
    return halftone<Screen::Dots>(request, request.scalar(kInputAngleKey));
}

gfx::Image circularScreen(const FilterRequest& request) {
    // The rings' table has no angle row, and asking for one would abort; rotation about the centre
    // does not change the radius anyway.
    return halftone<Screen::Rings>(request, 0);
}

gfx::Image hatchedScreen(const FilterRequest& request) {
    return halftone<Screen::Lines>(request, request.scalar(kInputAngleKey));
}

} // namespace

void registerHalftoneScreens(FilterRegistry& registry) {
    // These are builders rather than values, so each table gets its own fresh rows.
    auto center = [] { return positionParameter(kInputCenterKey, 150, 150); };
    auto width = [] { return scalarParameter(kInputWidthKey, 6, 1, 50); };
    auto sharpness = [] { return scalarParameter(kInputSharpnessKey, 0.7, 0, 1); };
    auto angle = [] {
        return scalarParameter(kInputAngleKey, 0, -std::numbers::pi, std::numbers::pi);
    };
    registry.add({"CIDotScreen",
                  {inputImageParameter(), center(), angle(), width(), sharpness()},
                  dotScreen});
    registry.add({"CICircularScreen",
                  {inputImageParameter(), center(), width(), sharpness()},
                  circularScreen});
    registry.add({"CIHatchedScreen",
                  {inputImageParameter(), center(), angle(), width(), sharpness()},
                  hatchedScreen});
}

} // namespace lumora::imaging
