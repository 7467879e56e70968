// Stylising filters written here: square blocks, crystal cells, dots and the
// comic look. Each runs its rows across threads.

#include "imaging/CvBridge.h"
#include "imaging/FilterKeys.h"
#include "imaging/FilterRegistry.h"

#include <opencv2/imgproc.hpp>

namespace lumora::imaging {

namespace {

// Squares of side scale on a grid through the centre, each the average of
// the pixels it covers.
gfx::Image pixellate(const FilterRequest& request) {
    const gfx::Image& input = request.input();
    int w = request.width(), h = request.height();
    double side = std::max(request.scalar(kInputScaleKey), 1.0);
    gfx::Point origin = request.pixelPosition(kInputCenterKey);
    auto blockOf = [&](double v, double o) { return int(std::floor((v - o) / side)); };
    int firstX = blockOf(0, origin.x), firstY = blockOf(0, origin.y);
    int columns = blockOf(w - 1, origin.x) - firstX + 1;
    int rows = blockOf(h - 1, origin.y) - firstY + 1;
    std::vector<std::array<std::uint8_t, 4>> averages(size_t(columns) * size_t(rows));
    forEachRowBand(rows, request.settings().threadCount, [&](int begin, int end) {
        for (int by = begin; by < end; ++by) {
            int y0 = std::max(0, int(std::ceil(origin.y + (firstY + by) * side)));
            int y1 = std::min(h, int(std::ceil(origin.y + (firstY + by + 1) * side)));
            for (int bx = 0; bx < columns; ++bx) {
                int x0 = std::max(0, int(std::ceil(origin.x + (firstX + bx) * side)));
                int x1 = std::min(w, int(std::ceil(origin.x + (firstX + bx + 1) * side)));
                std::array<std::uint32_t, 4> sum{};
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x1; ++x)
                        for (int ch = 0; ch < 4; ++ch)
                            sum[size_t(ch)] += imageRow(input, y)[x * 4 + ch];
                std::uint32_t count = std::uint32_t(std::max((y1 - y0) * (x1 - x0), 1));
                auto& average = averages[size_t(by) * size_t(columns) + size_t(bx)];
                for (size_t ch = 0; ch < 4; ++ch)
                    average[ch] = std::uint8_t((sum[ch] + count / 2) / count);
            }
        }
    });
    return mapPixels(input, request.settings().threadCount,
                     [&](int x, int y, const std::uint8_t*, std::uint8_t* dst) {
                         int bx = blockOf(x, origin.x) - firstX, by = blockOf(y, origin.y) - firstY;
                         std::memcpy(dst,
                                     averages[size_t(by) * size_t(columns) + size_t(bx)].data(), 4);
                     });
}

// A seed in every cell of a grid through the centre, moved at random
// within its cell; each pixel takes the nearest seed.
struct JitteredGrid {
    gfx::Point origin;
    double spacing;
    double jitter; // how far a seed may move, as a share of the spacing
    std::uint32_t salt;

    gfx::Point seed(int cx, int cy) const {
        double jx = (cellNoise(cx, cy, salt) - 0.5) * jitter;
        double jy = (cellNoise(cx, cy, salt ^ 0x9e3779b9u) - 0.5) * jitter;
        return {origin.x + (cx + 0.5 + jx) * spacing, origin.y + (cy + 0.5 + jy) * spacing};
    }

    // The nearest seed and its squared distance.
    std::pair<gfx::Point, double> nearest(double x, double y) const {
        int cx = int(std::floor((x - origin.x) / spacing));
        int cy = int(std::floor((y - origin.y) / spacing));
        gfx::Point best{};
        double bestDistance = 1e300;
        for (int ny = cy - 1; ny <= cy + 1; ++ny)
            for (int nx = cx - 1; nx <= cx + 1; ++nx) {
                gfx::Point s = seed(nx, ny);
                double d = (s.x - x) * (s.x - x) + (s.y - y) * (s.y - y);
                if (d < bestDistance) {
                    bestDistance = d;
                    best = s;
                }
            }
        return {best, bestDistance};
    }
};

const std::uint8_t* pixelAt(const gfx::Image& image, gfx::Point p) {
    int x = clampIndex(int(p.x), image.pixelWidth());
    int y = clampIndex(int(p.y), image.pixelHeight());
    return imageRow(image, y) + x * 4;
}

gfx::Image crystallize(const FilterRequest& request) {
    const gfx::Image& input = request.input();
    JitteredGrid grid{request.pixelPosition(kInputCenterKey),
                      std::max(request.scalar(kInputRadiusKey), 1.0), 0.9, 0x1234567u};
    return mapPixels(input, request.settings().threadCount,
                     [&](int x, int y, const std::uint8_t*, std::uint8_t* dst) {
                         auto [seed, distance] = grid.nearest(x + 0.5, y + 0.5);
                         std::memcpy(dst, pixelAt(input, seed), 4);
                     });
}

// Round dots of the given radius on white paper; the grid is a little
// closer than a diameter so the dots touch and overlap.
gfx::Image pointillize(const FilterRequest& request) {
    const gfx::Image& input = request.input();
    double radius = std::max(request.scalar(kInputRadiusKey), 1.0);
    JitteredGrid grid{request.pixelPosition(kInputCenterKey), radius * 1.6, 0.5, 0x7654321u};
    double edge = radius * radius;
    return mapPixels(input, request.settings().threadCount,
                     [&](int x, int y, const std::uint8_t* src, std::uint8_t* dst) {
                         auto [seed, distance] = grid.nearest(x + 0.5, y + 0.5);
                         if (distance <= edge) {
                             std::memcpy(dst, pixelAt(input, seed), 4);
                             return;
                         }
                         std::uint8_t a = src[gfx::kA];
                         dst[gfx::kA] = dst[gfx::kR] = dst[gfx::kG] = dst[gfx::kB] = a;
                     });
}

// Flat colour areas with dark ink outlines: a median smooths the picture,
// its colours are stepped into a few levels, and strong gradients of its
// brightness are inked black.
gfx::Image comicEffect(const FilterRequest& request) {
    const gfx::Image& input = request.input();
    int threads = request.settings().threadCount;
    Bitmap smooth(input.pixelWidth(), input.pixelHeight());
    cv::Mat smoothMat = matOf(smooth);
    // The median treats a band as a picture of its own, so each band is
    // taken with the rows its window reaches and only its own rows kept.
    cv::Mat source = matOf(input);
    forEachRowBand(source.rows, threads, [&](int begin, int end) {
        int top = std::max(begin - 2, 0), bottom = std::min(end + 2, source.rows);
        cv::Mat padded;
        cv::medianBlur(source.rowRange(top, bottom), padded, 5);
        padded.rowRange(begin - top, end - top).copyTo(smoothMat.rowRange(begin, end));
    });
    cv::Mat grey(smoothMat.size(), CV_8UC1);
    forEachRowBand(grey.rows, threads, [&](int begin, int end) {
        for (int y = begin; y < end; ++y)
            for (int x = 0; x < grey.cols; ++x) {
                const std::uint8_t* p = smooth.row(y) + x * 4;
                grey.at<std::uint8_t>(y, x) =
                    std::uint8_t((77 * p[gfx::kR] + 150 * p[gfx::kG] + 29 * p[gfx::kB]) >> 8);
            }
    });
    cv::Mat gx(grey.size(), CV_16S), gy(grey.size(), CV_16S);
    filterInBands(grey, gx, threads, [](const cv::Mat& s, cv::Mat& d) {
        cv::Sobel(s, d, CV_16S, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
    });
    filterInBands(grey, gy, threads, [](const cv::Mat& s, cv::Mat& d) {
        cv::Sobel(s, d, CV_16S, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);
    });
    const float levels = 5;
    ColorMatrix saturate = saturationMatrix(1.3f);
    return mapPixels(input, threads, [&](int x, int y, const std::uint8_t* src, std::uint8_t* dst) {
        float ex = gx.at<std::int16_t>(y, x), ey = gy.at<std::int16_t>(y, x);
        float ink = smoothstep(150, 260, std::sqrt(ex * ex + ey * ey));
        Rgb c = multiply(saturate, readStraight(smooth.row(y) + x * 4));
        auto step = [&](float v) { return std::round(clamp01(v) * levels) / levels * (1 - ink); };
        writeStraight(dst, {step(c.r), step(c.g), step(c.b)}, src[gfx::kA]);
    });
}

} // namespace

void registerStylize(FilterRegistry& registry) {
    registry.add({"CIPixellate",
                  {inputImageParameter(), positionParameter(kInputCenterKey, 150, 150),
                   scalarParameter(kInputScaleKey, 8, 1, 100)},
                  pixellate});
    registry.add({"CICrystallize",
                  {inputImageParameter(), scalarParameter(kInputRadiusKey, 20, 1, 100),
                   positionParameter(kInputCenterKey, 150, 150)},
                  crystallize});
    registry.add({"CIPointillize",
                  {inputImageParameter(), scalarParameter(kInputRadiusKey, 20, 1, 100),
                   positionParameter(kInputCenterKey, 150, 150)},
                  pointillize});
    registry.add({"CIComicEffect", {inputImageParameter()}, comicEffect});
}

} // namespace lumora::imaging
