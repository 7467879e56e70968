// Filters of two pictures. A second picture left unset is the input
// itself: lighten then shows the input unchanged, and the displacement
// moves the input by its own colours.

#include "imaging/FilterKeys.h"
#include "imaging/FilterRegistry.h"
#include "imaging/PixelKernels.h"

namespace lumora::imaging {

namespace {

gfx::Image secondPicture(const FilterRequest& request, const std::string& key) {
    const Picture& second = request.picture(key);
    if (second.isEmpty())
        return request.input();
    return second.render(request.settings());
}

// The second picture's pixel at the first one's position, scaled to cover
// the same extent.
const std::uint8_t* matchingPixel(const gfx::Image& second, const FilterRequest& request, int x,
                                  int y) {
    if (second.pixelWidth() == request.width() && second.pixelHeight() == request.height())
        return imageRow(second, y) + x * 4;
    int sx = clampIndex(int(std::int64_t(x) * second.pixelWidth() / request.width()),
                        second.pixelWidth());
    int sy = clampIndex(int(std::int64_t(y) * second.pixelHeight() / request.height()),
                        second.pixelHeight());
    return imageRow(second, sy) + sx * 4;
}

// Premultiplied lighten: the lighter of the two where both cover, each
// alone elsewhere.
gfx::Image lightenBlendMode(const FilterRequest& request) {
    gfx::Image background = secondPicture(request, kInputBackgroundImageKey);
    if (background.isEmpty())
        return request.input();
    return mapPixels(request.input(), request.settings().threadCount,
                     [&](int x, int y, const std::uint8_t* s, std::uint8_t* dst) {
                         const std::uint8_t* d = matchingPixel(background, request, x, y);
                         int sa = s[gfx::kA], da = d[gfx::kA];
                         for (int ch : {gfx::kR, gfx::kG, gfx::kB}) {
                             int both = std::max(s[ch] * da, d[ch] * sa);
                             int v = (both + s[ch] * (255 - da) + d[ch] * (255 - sa) + 127) / 255;
                             dst[ch] = std::uint8_t(std::min(v, 255));
                         }
                         dst[gfx::kA] = std::uint8_t(sa + da - (sa * da + 127) / 255);
                     });
}

// Bilinear sample; outside the picture its edge (clamped) or nothing.
void sample(const gfx::Image& image, bool clamped, float x, float y, std::uint8_t* out) {
    int w = image.pixelWidth(), h = image.pixelHeight();
    float fx = x - 0.5f, fy = y - 0.5f;
    int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
    float tx = fx - float(x0), ty = fy - float(y0);
    float acc[4] = {};
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            int px = x0 + i, py = y0 + j;
            float weight = (i ? tx : 1 - tx) * (j ? ty : 1 - ty);
            if (!clamped && (px < 0 || py < 0 || px >= w || py >= h))
                continue;
            const std::uint8_t* p = imageRow(image, clampIndex(py, h)) + clampIndex(px, w) * 4;
            for (int ch = 0; ch < 4; ++ch)
                acc[ch] += weight * p[ch];
        }
    for (int ch = 0; ch < 4; ++ch)
        out[ch] = std::uint8_t(std::clamp(acc[ch] + 0.5f, 0.0f, 255.0f));
}

// Each pixel is taken from an offset of (red - 0.5, green - 0.5) of the map
// times the scale, in the filter's coordinates (green up).
gfx::Image displacementDistortion(const FilterRequest& request) {
    gfx::Image map = secondPicture(request, "inputDisplacementImage");
    if (map.isEmpty())
        return request.input();
    float scale = float(request.scalar(kInputScaleKey));
    bool clamped = request.clamped();
    const gfx::Image& input = request.input();
    return mapPixels(input, request.settings().threadCount,
                     [&](int x, int y, const std::uint8_t*, std::uint8_t* dst) {
                         Rgb offset = readStraight(matchingPixel(map, request, x, y));
                         float dx = (offset.r - 0.5f) * scale, dy = (offset.g - 0.5f) * scale;
                         sample(input, clamped, x + 0.5f + dx, y + 0.5f - dy, dst);
                     });
}

} // namespace

void registerCompositing(FilterRegistry& registry) {
    registry.add({"CILightenBlendMode",
                  {inputImageParameter(), imageParameter(kInputBackgroundImageKey)},
                  lightenBlendMode});
    registry.add({"CIDisplacementDistortion",
                  {inputImageParameter(), imageParameter("inputDisplacementImage"),
                   scalarParameter(kInputScaleKey, 50, 0, 200)},
                  displacementDistortion});
}

} // namespace lumora::imaging
