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
    foundation::forEachRowBand(
        rows, effectiveThreadCount(request.settings().threadCount), [&](int begin, int end) {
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
// within its cell; each pixel takes the nearest seed. The seeds around the
// picture are worked out once per render.
class JitteredGrid {
public:
    JitteredGrid(gfx::Point origin, double spacing, double jitter, std::uint32_t salt, int width,
                 int height)
        : origin_(origin), spacing_(spacing) {
        firstX_ = cellOf(0, origin.x) - 1;
        firstY_ = cellOf(0, origin.y) - 1;
        columns_ = cellOf(width, origin.x) + 2 - firstX_;
        int rows = cellOf(height, origin.y) + 2 - firstY_;
        seeds_.resize(size_t(columns_) * size_t(rows));
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < columns_; ++column) {
                int cx = firstX_ + column, cy = firstY_ + row;
                double jx = (cellNoise(cx, cy, salt) - 0.5) * jitter;
                double jy = (cellNoise(cx, cy, salt ^ 0x9e3779b9u) - 0.5) * jitter;
                seeds_[size_t(row) * size_t(columns_) + size_t(column)] = {
                    float(origin.x + (cx + 0.5 + jx) * spacing),
                    float(origin.y + (cy + 0.5 + jy) * spacing)};
            }
    }

    // The nearest seed and its squared distance, for a point in the picture.
    std::pair<gfx::Point, float> nearest(float x, float y) const {
        int column = cellOf(x, origin_.x) - firstX_, row = cellOf(y, origin_.y) - firstY_;
        Seed best{};
        float bestDistance = 3.4e38f;
        for (int r = row - 1; r <= row + 1; ++r) {
            const Seed* line = &seeds_[size_t(r) * size_t(columns_)];
            for (int c = column - 1; c <= column + 1; ++c) {
                const Seed& s = line[c];
                float d = (s.x - x) * (s.x - x) + (s.y - y) * (s.y - y);
                if (d < bestDistance) {
                    bestDistance = d;
                    best = s;
                }
            }
        }
        return {{best.x, best.y}, bestDistance};
    }

private:
    struct Seed {
        float x, y;
    };
    int cellOf(double v, double o) const { return int(std::floor((v - o) / spacing_)); }

    gfx::Point origin_;
    double spacing_;
    int firstX_ = 0, firstY_ = 0, columns_ = 0;
    std::vector<Seed> seeds_;
};

const std::uint8_t* pixelAt(const gfx::Image& image, gfx::Point p) {
    int x = clampIndex(int(p.x), image.pixelWidth());
    int y = clampIndex(int(p.y), image.pixelHeight());
    return imageRow(image, y) + x * 4;
}

gfx::Image crystallize(const FilterRequest& request) {
    const gfx::Image& input = request.input();
    JitteredGrid grid(request.pixelPosition(kInputCenterKey),
                      std::max(request.scalar(kInputRadiusKey), 1.0), 0.9, 0x1234567u,
                      request.width(), request.height());
    return mapPixels(input, request.settings().threadCount,
                     [&](int x, int y, const std::uint8_t*, std::uint8_t* dst) {
                         auto [seed, distance] = grid.nearest(x + 0.5f, y + 0.5f);
                         std::memcpy(dst, pixelAt(input, seed), 4);
                     });
}

// Round dots of the given radius on white paper; the grid is a little
// closer than a diameter, so neighbouring dots touch and leave small gaps.
gfx::Image pointillize(const FilterRequest& request) {
    const gfx::Image& input = request.input();
    double radius = std::max(request.scalar(kInputRadiusKey), 1.0);
    JitteredGrid grid(request.pixelPosition(kInputCenterKey), radius * 1.8, 0.35, 0x7654321u,
                      request.width(), request.height());
    float edge = float(radius * radius);
    return mapPixels(input, request.settings().threadCount,
                     [&](int x, int y, const std::uint8_t* src, std::uint8_t* dst) {
                         auto [seed, distance] = grid.nearest(x + 0.5f, y + 0.5f);
                         if (distance <= edge) {
                             std::memcpy(dst, pixelAt(input, seed), 4);
                             return;
                         }
                         std::uint8_t a = src[gfx::kA];
                         dst[gfx::kA] = dst[gfx::kR] = dst[gfx::kG] = dst[gfx::kB] = a;
                     });
}

// The comic look's colours: more saturated, stepped into a few levels and
// darkened under the ink. Opaque pixels, nearly all of a video's, take the
// same sums from tables, without a division per pixel.
class ComicInk {
public:
    explicit ComicInk(const ColorMatrix& saturate) : saturate_(saturate) {
        for (size_t entry = 0; entry < 9; ++entry)
            for (int value = 0; value < 256; ++value)
                weighted_[entry][size_t(value)] = saturate[entry] * (value / 255.0f);
        for (int level = 0; level <= levels; ++level)
            for (int dark = 0; dark < 256; ++dark)
                shades_[size_t(level)][size_t(dark)] =
                    toByte(float(level) / levels * (1 - dark / 255.0f));
    }

    void paint(const std::uint8_t* color, std::uint8_t dark, std::uint8_t alpha,
               std::uint8_t* dst) const {
        Rgb c = multiply(saturate_, readStraight(color));
        float shade = 1 - dark / 255.0f;
        auto step = [&](float v) { return float(levelOf(v)) / levels * shade; };
        writeStraight(dst, {step(c.r), step(c.g), step(c.b)}, alpha);
    }

    void paintOpaque(const std::uint8_t* color, std::uint8_t dark, std::uint8_t* dst) const {
        std::uint8_t r = color[gfx::kR], g = color[gfx::kG], b = color[gfx::kB];
        auto channel = [&](size_t row) {
            float v = weighted_[row * 3][r] + weighted_[row * 3 + 1][g] + weighted_[row * 3 + 2][b];
            return shades_[size_t(levelOf(v))][dark];
        };
        dst[gfx::kR] = channel(0);
        dst[gfx::kG] = channel(1);
        dst[gfx::kB] = channel(2);
        dst[gfx::kA] = 255;
    }

private:
    static constexpr int levels = 4;
    static int levelOf(float v) { return int(clamp01(v) * levels + 0.5f); }

    ColorMatrix saturate_;
    std::array<std::array<float, 256>, 9> weighted_;
    std::array<std::array<std::uint8_t, 256>, levels + 1> shades_;
};

// Flat colour areas with dark ink outlines: a median smooths the picture,
// its colours are stepped into a few levels, and strong gradients of its
// brightness are inked black.
gfx::Image comicEffect(const FilterRequest& request) {
    const gfx::Image& input = request.input();
    int threads = request.settings().threadCount;
    Bitmap smooth = Bitmap::forOverwrite(input.pixelWidth(), input.pixelHeight());
    cv::Mat smoothMat = matOf(smooth);
    // The median treats a band as a picture of its own, so each band is
    // taken with the rows its window reaches and only its own rows kept.
    cv::Mat source = matOf(input);
    foundation::forEachRowBand(source.rows, effectiveThreadCount(threads), [&](int begin, int end) {
        int top = std::max(begin - 2, 0), bottom = std::min(end + 2, source.rows);
        thread_local cv::Mat padded;
        cv::medianBlur(source.rowRange(top, bottom), padded, 5);
        padded.rowRange(begin - top, end - top).copyTo(smoothMat.rowRange(begin, end));
    });
    // Fresh pages for a video's every frame cost more than the filter, so
    // each thread keeps its working planes from frame to frame.
    thread_local cv::Mat kept[5];
    kept[0].create(smoothMat.size(), CV_8UC1);
    kept[1].create(smoothMat.size(), CV_16S);
    kept[2].create(smoothMat.size(), CV_16S);
    kept[3].create(smoothMat.size(), CV_8UC1);
    kept[4].create(smoothMat.size(), CV_8UC1);
    // Headers of this thread's planes: the bands run on other threads.
    cv::Mat grey = kept[0], gx = kept[1], gy = kept[2], ink = kept[3], thickInk = kept[4];
    foundation::forEachRowBand(grey.rows, effectiveThreadCount(threads), [&](int begin, int end) {
        for (int y = begin; y < end; ++y)
            for (int x = 0; x < grey.cols; ++x) {
                const std::uint8_t* p = smooth.row(y) + x * 4;
                grey.at<std::uint8_t>(y, x) =
                    std::uint8_t((77 * p[gfx::kR] + 150 * p[gfx::kG] + 29 * p[gfx::kB]) >> 8);
            }
    });
    filterInBands(grey, gx, threads, [](const cv::Mat& s, cv::Mat& d) {
        cv::Sobel(s, d, CV_16S, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
    });
    filterInBands(grey, gy, threads, [](const cv::Mat& s, cv::Mat& d) {
        cv::Sobel(s, d, CV_16S, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);
    });
    foundation::forEachRowBand(ink.rows, effectiveThreadCount(threads), [&](int begin, int end) {
        for (int y = begin; y < end; ++y)
            for (int x = 0; x < ink.cols; ++x) {
                float ex = gx.at<std::int16_t>(y, x), ey = gy.at<std::int16_t>(y, x);
                ink.at<std::uint8_t>(y, x) =
                    toByte(smoothstep(70, 160, std::sqrt(ex * ex + ey * ey)));
            }
    });
    // Lines a pen would draw, not a pixel wide.
    filterInBands(ink, thickInk, threads, [](const cv::Mat& s, cv::Mat& d) {
        cv::dilate(s, d, cv::Mat(), cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    });
    ComicInk inks(saturationMatrix(1.4f));
    gfx::Image comic =
        mapPixels(input, threads, [&](int x, int y, const std::uint8_t* src, std::uint8_t* dst) {
            std::uint8_t dark = thickInk.at<std::uint8_t>(y, x);
            const std::uint8_t* color = smooth.row(y) + x * 4;
            if (src[gfx::kA] == 255 && color[gfx::kA] == 255)
                inks.paintOpaque(color, dark, dst);
            else
                inks.paint(color, dark, src[gfx::kA], dst);
        });
    recycle(std::move(smooth).toImage());
    return comic;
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
