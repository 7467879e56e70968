// Darkened (or, with a negative intensity, lightened) edges.

#include "imaging/FilterKeys.h"
#include "imaging/FilterRegistry.h"
#include "imaging/PixelKernels.h"

namespace lumora::imaging {

namespace {

// Every premultiplied channel times gain(x, y), kept under alpha.
template <class F> gfx::Image scaleByPosition(const FilterRequest& request, F gain) {
    return mapPixels(request.input(), request.settings().threadCount,
                     [&](int x, int y, const std::uint8_t* src, std::uint8_t* dst) {
                         float g = gain(x + 0.5f, y + 0.5f);
                         std::uint8_t a = src[gfx::kA];
                         dst[gfx::kA] = a;
                         for (int ch : {gfx::kR, gfx::kG, gfx::kB})
                             dst[ch] = std::uint8_t(std::clamp(src[ch] * g + 0.5f, 0.0f, float(a)));
                     });
}

// The whole picture's edges: no change at the centre, growing with the
// distance from it (as a share of the half diagonal) times the radius.
gfx::Image vignette(const FilterRequest& request) {
    float intensity = float(request.scalar(kInputIntensityKey));
    float radius = float(request.scalar(kInputRadiusKey));
    if (intensity == 0 || radius <= 0)
        return request.input();
    float cx = request.width() / 2.0f, cy = request.height() / 2.0f;
    float halfDiagonal = std::hypot(cx, cy);
    return scaleByPosition(request, [&](float x, float y) {
        float distance = std::hypot(x - cx, y - cy) / halfDiagonal;
        return 1 - intensity * smoothstep(0, 1, distance * radius * 0.5f);
    });
}

// Outside a circle around the centre the picture fades to black; the
// falloff is the share of the radius over which it fades.
gfx::Image vignetteEffect(const FilterRequest& request) {
    gfx::Point center = request.pixelPosition(kInputCenterKey);
    float radius = float(std::max(request.scalar(kInputRadiusKey), 0.0));
    float intensity = float(request.scalar(kInputIntensityKey));
    float falloff = float(std::clamp(request.scalar("inputFalloff"), 0.0, 1.0));
    float inner = radius * (1 - falloff);
    return scaleByPosition(request, [&](float x, float y) {
        float distance = std::hypot(x - float(center.x), y - float(center.y));
        return 1 - intensity * smoothstep(inner, radius + 0.001f, distance);
    });
}

} // namespace

void registerVignettes(FilterRegistry& registry) {
    // Intensity 0 by default: the filter alone leaves the picture as it is.
    registry.add({"CIVignette",
                  {inputImageParameter(), scalarParameter(kInputIntensityKey, 0, -1, 1),
                   scalarParameter(kInputRadiusKey, 1, 0, 2)},
                  vignette});
    registry.add({"CIVignetteEffect",
                  {inputImageParameter(), positionParameter(kInputCenterKey, 150, 150),
                   scalarParameter(kInputRadiusKey, 150, 0, 2000),
                   scalarParameter(kInputIntensityKey, 1, -1, 1),
                   scalarParameter("inputFalloff", 0.5, 0, 1)},
                  vignetteEffect});
}

} // namespace lumora::imaging
