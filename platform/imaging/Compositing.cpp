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

// A picture's pixels read at any point: its size and rows looked up once,
// not for every pixel read.
class Sampler {
public:
    Sampler(const gfx::Image& image, bool clamped)
        : data_(image.nativeData()), stride_(size_t(image.nativeBytesPerRow())),
          width_(image.pixelWidth()), height_(image.pixelHeight()), clamped_(clamped) {}

    // Bilinear sample; outside the picture its edge (clamped) or nothing.
    void sample(float x, float y, std::uint8_t* out) const {
        float fx = x - 0.5f, fy = y - 0.5f;
        int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
        float tx = fx - float(x0), ty = fy - float(y0);
        float acc[4] = {};
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) {
                int px = x0 + i, py = y0 + j;
                float weight = (i ? tx : 1 - tx) * (j ? ty : 1 - ty);
                if (!clamped_ && (px < 0 || py < 0 || px >= width_ || py >= height_))
                    continue;
                const std::uint8_t* p = data_ + size_t(clampIndex(py, height_)) * stride_ +
                                        size_t(clampIndex(px, width_)) * 4;
                for (int ch = 0; ch < 4; ++ch)
                    acc[ch] += weight * p[ch];
            }
        for (int ch = 0; ch < 4; ++ch)
            out[ch] = std::uint8_t(std::clamp(acc[ch] + 0.5f, 0.0f, 255.0f));
    }

    // The pixel at the position of (x, y) in a picture of the given size,
    // this picture scaled to cover it.
    const std::uint8_t* matching(int x, int y, int width, int height) const {
        if (width_ == width && height_ == height)
            return data_ + size_t(y) * stride_ + size_t(x) * 4;
        int sx = clampIndex(int(std::int64_t(x) * width_ / width), width_);
        int sy = clampIndex(int(std::int64_t(y) * height_ / height), height_);
        return data_ + size_t(sy) * stride_ + size_t(sx) * 4;
    }

private:
    const std::uint8_t* data_;
    size_t stride_;
    int width_;
    int height_;
    bool clamped_;
};

// Premultiplied lighten: the lighter of the two where both cover, each
// alone elsewhere.
gfx::Image lightenBlendMode(const FilterRequest& request) {
    gfx::Image background = secondPicture(request, kInputBackgroundImageKey);
    if (background.isEmpty())
        return request.input();
    const Sampler backgroundPixels(background, request.clamped());
    int width = request.width(), height = request.height();
    return mapPixels(request.input(), request.settings().threadCount,
                     [&](int x, int y, const std::uint8_t* s, std::uint8_t* dst) {
                         const std::uint8_t* d = backgroundPixels.matching(x, y, width, height);
                         int sa = s[gfx::kA], da = d[gfx::kA];
                         for (int ch : {gfx::kR, gfx::kG, gfx::kB}) {
                             int both = std::max(s[ch] * da, d[ch] * sa);
                             int v = (both + s[ch] * (255 - da) + d[ch] * (255 - sa) + 127) / 255;
                             dst[ch] = std::uint8_t(std::min(v, 255));
                         }
                         dst[gfx::kA] = std::uint8_t(sa + da - (sa * da + 127) / 255);
                     });
}

// Each pixel is taken from an offset of (red - 0.5, green - 0.5) of the map
// times the scale, in the filter's coordinates (green up).
gfx::Image displacementDistortion(const FilterRequest& request) {
    gfx::Image map = secondPicture(request, "inputDisplacementImage");
    if (map.isEmpty())
        return request.input();
    float scale = float(request.scalar(kInputScaleKey));
    const gfx::Image& input = request.input();
    const Sampler source(input, request.clamped());
    const Sampler offsets(map, request.clamped());
    int width = request.width(), height = request.height();
    return mapPixels(input, request.settings().threadCount,
                     [&](int x, int y, const std::uint8_t*, std::uint8_t* dst) {
                         Rgb offset = readStraight(offsets.matching(x, y, width, height));
                         float dx = (offset.r - 0.5f) * scale, dy = (offset.g - 0.5f) * scale;
                         source.sample(x + 0.5f + dx, y + 0.5f - dy, dst);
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
