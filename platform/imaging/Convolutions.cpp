// Blurs, sharpening and edges: convolutions on OpenCV, split into bands of
// rows on our own threads.

#include "imaging/CvBridge.h"
#include "imaging/FilterKeys.h"
#include "imaging/FilterRegistry.h"

#include <opencv2/imgproc.hpp>

namespace lumora::imaging {

namespace {

// Rows [first, last) of the blur; the others are left as they come.
gfx::Image exactGaussianBlur(const gfx::Image& image, double sigma, bool clamped, int threads,
                             int first, int last) {
    Bitmap out = Bitmap::forOverwrite(image.pixelWidth(), image.pixelHeight());
    cv::Mat destination = matOf(out).rowRange(first, last);
    // Views into the whole picture: rows above and below are read as
    // neighbours.
    filterInBands(matOf(image).rowRange(first, last), destination, threads,
                  [&](const cv::Mat& src, cv::Mat& dst) {
                      cv::GaussianBlur(src, dst, cv::Size(0, 0), sigma, sigma, borderFor(clamped));
                  });
    return std::move(out).toImage();
}

gfx::Image exactGaussianBlur(const gfx::Image& image, double sigma, bool clamped, int threads) {
    return exactGaussianBlur(image, sigma, clamped, threads, 0, image.pixelHeight());
}

// The side of the blocks a blur of this sigma may be taken at: a wide blur
// leaves nothing a block's average loses, and a 1080p frame then costs
// little more than a thumbnail.
int reductionFor(double sigma) {
    return std::clamp(int(sigma / 2.5), 1, 4);
}

// The sigma, in reduced pixels, that gives sigma in full ones once the
// block average and the bilinear enlargement have added their own spread.
double reducedSigma(double sigma, int side) {
    double added = (side * side - 1) / 12.0 + side * side / 6.0;
    return std::sqrt(std::max(sigma * sigma - added, 0.25)) / side;
}

// Each side x side block averaged into one pixel. A block cut by the right
// or bottom edge averages the pixels it holds when the edge repeats, and
// counts the transparent rest when it does not.
gfx::Image reducedByBlocks(const gfx::Image& image, int side, bool clamped, int threads) {
    int width = image.pixelWidth(), height = image.pixelHeight();
    Bitmap small = Bitmap::forOverwrite((width + side - 1) / side, (height + side - 1) / side);
    foundation::forEachRowBand(
        small.height, effectiveThreadCount(threads), [&](int begin, int end) {
            std::vector<std::uint32_t> sums(size_t(small.width) * 4);
            for (int sy = begin; sy < end; ++sy) {
                std::fill(sums.begin(), sums.end(), 0u);
                int top = sy * side, bottom = std::min(top + side, height);
                for (int y = top; y < bottom; ++y) {
                    const std::uint8_t* src = imageRow(image, y);
                    for (int sx = 0; sx < small.width; ++sx) {
                        std::uint32_t* sum = &sums[size_t(sx) * 4];
                        for (int x = sx * side; x < std::min(sx * side + side, width); ++x)
                            for (int ch = 0; ch < 4; ++ch)
                                sum[ch] += src[x * 4 + ch];
                    }
                }
                std::uint8_t* dst = small.row(sy);
                for (int sx = 0; sx < small.width; ++sx) {
                    int columns = std::min(side, width - sx * side);
                    std::uint32_t count =
                        std::uint32_t(clamped ? columns * (bottom - top) : side * side);
                    for (int ch = 0; ch < 4; ++ch)
                        dst[sx * 4 + ch] =
                            std::uint8_t((sums[size_t(sx * 4 + ch)] + count / 2) / count);
                }
            }
        });
    return std::move(small).toImage();
}

// A ring of one pixel around the picture, filled as its outside reads: the
// full-size pixels near an edge then mix between two real samples.
gfx::Image withRing(const gfx::Image& image, bool clamped) {
    Bitmap out = Bitmap::forOverwrite(image.pixelWidth() + 2, image.pixelHeight() + 2);
    cv::Mat destination = matOf(out);
    cv::copyMakeBorder(matOf(image), destination, 1, 1, 1, 1, borderFor(clamped), cv::Scalar());
    return std::move(out).toImage();
}

// Where a full-size pixel falls between two reduced ones.
struct Tap {
    int first = 0, second = 0;
    float weight = 0;
};

// The reduced picture has a ring of one block around it.
std::vector<Tap> tapsFor(int size, int reducedSize, int side) {
    std::vector<Tap> taps(size_t(size), Tap{});
    for (int i = 0; i < size; ++i) {
        float at = std::clamp((i + 0.5f) / float(side) + 0.5f, 0.0f, float(reducedSize - 1));
        int first = int(at);
        taps[size_t(i)] = {first, std::min(first + 1, reducedSize - 1), at - float(first)};
    }
    return taps;
}

// Bilinear back to width x height. Premultiplied pixels mix into
// premultiplied pixels, so no channel passes its alpha.
gfx::Image enlarged(const gfx::Image& small, int width, int height, int side, int threads) {
    std::vector<Tap> columns = tapsFor(width, small.pixelWidth(), side);
    std::vector<Tap> rows = tapsFor(height, small.pixelHeight(), side);
    Bitmap out = Bitmap::forOverwrite(width, height);
    foundation::forEachRowBand(height, effectiveThreadCount(threads), [&](int begin, int end) {
        std::vector<float> line(size_t(small.pixelWidth()) * 4);
        for (int y = begin; y < end; ++y) {
            const Tap& row = rows[size_t(y)];
            const std::uint8_t* upper = imageRow(small, row.first);
            const std::uint8_t* lower = imageRow(small, row.second);
            for (size_t i = 0; i < line.size(); ++i)
                line[i] = upper[i] + (lower[i] - upper[i]) * row.weight;
            std::uint8_t* dst = out.row(y);
            for (int x = 0; x < width; ++x) {
                const Tap& column = columns[size_t(x)];
                const float* left = &line[size_t(column.first) * 4];
                const float* right = &line[size_t(column.second) * 4];
                for (int ch = 0; ch < 4; ++ch)
                    dst[x * 4 + ch] =
                        std::uint8_t(left[ch] + (right[ch] - left[ch]) * column.weight + 0.5f);
            }
        }
    });
    return std::move(out).toImage();
}

} // namespace

gfx::Image gaussianBlur(const gfx::Image& image, double sigma, bool clamped, int threads) {
    if (sigma <= 0.01)
        return image;
    int side = reductionFor(sigma);
    if (side == 1)
        return exactGaussianBlur(image, sigma, clamped, threads);
    gfx::Image small = withRing(reducedByBlocks(image, side, clamped, threads), clamped);
    gfx::Image blurred = exactGaussianBlur(small, reducedSigma(sigma, side), clamped, threads);
    return enlarged(blurred, image.pixelWidth(), image.pixelHeight(), side, threads);
}

namespace {

gfx::Image gaussianBlurFilter(const FilterRequest& request) {
    return gaussianBlur(request.input(), request.scalar(kInputRadiusKey), request.clamped(),
                        request.settings().threadCount);
}

// A soft glow: the blurred picture screened over the sharp one.
gfx::Image bloom(const FilterRequest& request) {
    const gfx::Image& input = request.input();
    gfx::Image glow = gaussianBlur(input, request.scalar(kInputRadiusKey), request.clamped(),
                                   request.settings().threadCount);
    float intensity = float(request.scalar(kInputIntensityKey));
    gfx::Image bloomed = mapPixels(input, request.settings().threadCount,
                                   [&](int x, int y, const std::uint8_t* src, std::uint8_t* dst) {
                                       const std::uint8_t* g = imageRow(glow, y) + x * 4;
                                       for (int ch = 0; ch < 4; ++ch) {
                                           float s = src[ch] / 255.0f,
                                                 b = g[ch] / 255.0f * intensity;
                                           dst[ch] = toByte(s + b - s * b);
                                       }
                                   });
    recycle(std::move(glow));
    return bloomed;
}

// in + amount (in - blurred), per premultiplied channel, kept under alpha.
inline void sharpenPixel(const std::uint8_t* src, const std::uint8_t* blurred, float amount,
                         std::uint8_t* dst) {
    std::uint8_t a = src[gfx::kA];
    dst[gfx::kA] = a;
    for (int ch : {gfx::kR, gfx::kG, gfx::kB}) {
        float v = src[ch] + amount * float(src[ch] - blurred[ch]);
        dst[ch] = std::uint8_t(std::clamp(v + 0.5f, 0.0f, float(a)));
    }
}

gfx::Image unsharp(const gfx::Image& input, const gfx::Image& blurred, float amount, int threads) {
    return mapPixels(input, threads, [&](int x, int y, const std::uint8_t* src, std::uint8_t* dst) {
        sharpenPixel(src, imageRow(blurred, y) + x * 4, amount, dst);
    });
}

gfx::Image unsharpMask(const FilterRequest& request) {
    int threads = request.settings().threadCount;
    gfx::Image blurred =
        gaussianBlur(request.input(), request.scalar(kInputRadiusKey), request.clamped(), threads);
    gfx::Image sharpened =
        unsharp(request.input(), blurred, float(request.scalar(kInputIntensityKey)), threads);
    recycle(std::move(blurred));
    return sharpened;
}

// Detail added to the brightness only: the same offset on R, G and B keeps
// the chroma.
gfx::Image sharpenLuminance(const FilterRequest& request) {
    const gfx::Image& input = request.input();
    int threads = request.settings().threadCount;
    gfx::Image blurred =
        gaussianBlur(input, request.scalar(kInputRadiusKey), request.clamped(), threads);
    float amount = float(request.scalar(kInputSharpnessKey)) * 2.5f;
    auto luma = [](const std::uint8_t* p) {
        return 0.299f * p[gfx::kR] + 0.587f * p[gfx::kG] + 0.114f * p[gfx::kB];
    };
    gfx::Image sharpened =
        mapPixels(input, threads, [&](int x, int y, const std::uint8_t* src, std::uint8_t* dst) {
            float detail = amount * (luma(src) - luma(imageRow(blurred, y) + x * 4));
            std::uint8_t a = src[gfx::kA];
            dst[gfx::kA] = a;
            for (int ch : {gfx::kR, gfx::kG, gfx::kB})
                dst[ch] = std::uint8_t(std::clamp(src[ch] + detail + 0.5f, 0.0f, float(a)));
        });
    recycle(std::move(blurred));
    return sharpened;
}

// Gradient strength per channel: flat areas go black, edges light up in
// their own colours.
gfx::Image edges(const FilterRequest& request) {
    const gfx::Image& input = request.input();
    int threads = request.settings().threadCount;
    cv::Mat source = matOf(input);
    // Fresh pages cost more than the filter itself at large sizes, so each
    // thread keeps its gradient buffers from frame to frame.
    thread_local cv::Mat kept[2];
    kept[0].create(source.size(), CV_16SC4);
    kept[1].create(source.size(), CV_16SC4);
    // Headers of this thread's buffers: the bands run on other threads.
    cv::Mat dx = kept[0], dy = kept[1];
    // The picture's own border is no edge, clamped or not.
    int border = cv::BORDER_REPLICATE;
    filterInBands(source, dx, threads, [&](const cv::Mat& src, cv::Mat& dst) {
        cv::Sobel(src, dst, CV_16S, 1, 0, 3, 1, 0, border);
    });
    filterInBands(source, dy, threads, [&](const cv::Mat& src, cv::Mat& dst) {
        cv::Sobel(src, dst, CV_16S, 0, 1, 3, 1, 0, border);
    });
    float gain = float(request.scalar(kInputIntensityKey)) * 0.5f;
    return mapPixels(input, threads, [&](int x, int y, const std::uint8_t*, std::uint8_t* dst) {
        const std::int16_t* gx = dx.ptr<std::int16_t>(y) + x * 4;
        const std::int16_t* gy = dy.ptr<std::int16_t>(y) + x * 4;
        for (int ch : {gfx::kR, gfx::kG, gfx::kB})
            dst[ch] = toByte(gain * std::sqrt(float(gx[ch] * gx[ch] + gy[ch] * gy[ch])) / 255.0f);
        dst[gfx::kA] = 255;
    });
}

// The band of rows within reach of the line somewhere along them: rows
// past it show the blurred picture alone. The line is straight, so the
// rows near it make one run.
std::pair<int, int> rowsNear(gfx::Point p0, gfx::Point p1, double reach, int width, int height) {
    double lx = p1.x - p0.x, ly = p1.y - p0.y;
    double length = std::max(std::hypot(lx, ly), 1e-6);
    auto near = [&](int y) {
        double left = (0 - p0.x) * ly - (y - p0.y) * lx;
        double right = (width - 1 - p0.x) * ly - (y - p0.y) * lx;
        return (left < 0) != (right < 0) ||
               std::min(std::abs(left), std::abs(right)) < reach * length;
    };
    int first = 0, last = height;
    while (first < last && !near(first))
        ++first;
    while (last > first && !near(last - 1))
        --last;
    return {first, last};
}

// A sharp, more saturated band along the line through the two points; the
// rest of the frame blurred, more so further from the band.
gfx::Image depthOfField(const FilterRequest& request) {
    const gfx::Image& input = request.input();
    int threads = request.settings().threadCount;
    int width = request.width(), height = request.height();
    gfx::Image blurred =
        gaussianBlur(input, request.scalar(kInputRadiusKey), request.clamped(), threads);
    gfx::Point p0 = request.pixelPosition("inputPoint0");
    gfx::Point p1 = request.pixelPosition("inputPoint1");
    float sharpReach = float(height) * 0.1f;
    float blurReach = float(height) * 0.25f;
    auto [first, last] = rowsNear(p0, p1, blurReach, width, height);
    // The sharpened picture only where some of it shows.
    double softRadius = request.scalar("inputUnsharpMaskRadius");
    gfx::Image softened =
        reductionFor(softRadius) == 1 && softRadius > 0.01
            ? exactGaussianBlur(input, softRadius, request.clamped(), threads, first, last)
            : gaussianBlur(input, softRadius, request.clamped(), threads);
    float amount = float(request.scalar("inputUnsharpMaskIntensity"));
    ColorMatrix saturate = saturationMatrix(float(request.scalar(kInputSaturationKey)));
    double lx = p1.x - p0.x, ly = p1.y - p0.y;
    double length = std::max(std::hypot(lx, ly), 1e-6);
    Bitmap out = Bitmap::forOverwrite(width, height);
    foundation::forEachRowBand(height, effectiveThreadCount(threads), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const std::uint8_t* far = imageRow(blurred, y);
            std::uint8_t* dst = out.row(y);
            if (y < first || y >= last) {
                std::memcpy(dst, far, size_t(width) * 4);
                continue;
            }
            const std::uint8_t* src = imageRow(input, y);
            const std::uint8_t* soft = imageRow(softened, y);
            for (int x = 0; x < width; ++x) {
                float distance = float(std::abs((x - p0.x) * ly - (y - p0.y) * lx) / length);
                float t = smoothstep(sharpReach, blurReach, distance);
                if (t >= 1) {
                    std::memcpy(dst + x * 4, far + x * 4, 4);
                    continue;
                }
                std::uint8_t s[4];
                sharpenPixel(src + x * 4, soft + x * 4, amount, s);
                const std::uint8_t* b = far + x * 4;
                Rgb focused = multiply(saturate, readStraight(s));
                Rgb blurredColor = readStraight(b);
                float a = mix(s[gfx::kA], b[gfx::kA], t);
                writeStraight(dst + x * 4,
                              {mix(focused.r, blurredColor.r, t), mix(focused.g, blurredColor.g, t),
                               mix(focused.b, blurredColor.b, t)},
                              std::uint8_t(a + 0.5f));
            }
        }
    });
    recycle(std::move(blurred));
    recycle(std::move(softened));
    return std::move(out).toImage();
}

} // namespace

void registerConvolutions(FilterRegistry& registry) {
    registry.add({"CIGaussianBlur",
                  {inputImageParameter(), scalarParameter(kInputRadiusKey, 10, 0, 100)},
                  gaussianBlurFilter});
    registry.add({"CIBloom",
                  {inputImageParameter(), scalarParameter(kInputRadiusKey, 10, 0, 100),
                   scalarParameter(kInputIntensityKey, 0.5, 0, 1)},
                  bloom});
    registry.add({"CIUnsharpMask",
                  {inputImageParameter(), scalarParameter(kInputRadiusKey, 2.5, 0, 100),
                   scalarParameter(kInputIntensityKey, 0.5, 0, 1)},
                  unsharpMask});
    registry.add({"CISharpenLuminance",
                  {inputImageParameter(), scalarParameter(kInputSharpnessKey, 0.4, 0, 2),
                   scalarParameter(kInputRadiusKey, 1.69, 0, 20)},
                  sharpenLuminance});
    registry.add(
        {"CIEdges", {inputImageParameter(), scalarParameter(kInputIntensityKey, 1, 0, 10)}, edges});
    registry.add({"CIDepthOfField",
                  {inputImageParameter(), positionParameter("inputPoint0", 0, 300),
                   positionParameter("inputPoint1", 300, 300),
                   scalarParameter(kInputSaturationKey, 1.5, 0, 10),
                   scalarParameter("inputUnsharpMaskRadius", 2.5, 0, 10),
                   scalarParameter("inputUnsharpMaskIntensity", 0.5, 0, 10),
                   scalarParameter(kInputRadiusKey, 6, 0, 30)},
                  depthOfField});
}

} // namespace lumora::imaging
