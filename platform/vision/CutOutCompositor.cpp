#include "vision/CutOutCompositor.h"

#include "foundation/RowBands.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <opencv2/imgproc.hpp>
#include <thread>
#include <vector>

namespace lumora::vision {

namespace {

// The bitmap's bytes are B, G, R, A only on a little-endian machine.
static_assert(std::endian::native == std::endian::little);
constexpr int blue = 0, green = 1, red = 2, alpha = 3;

// Bands of at least a few dozen rows: a tiny canvas is not worth a thread.
int bandCount(int rows) {
    int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    return std::clamp(rows / 32, 1, cores);
}

cv::Mat storedBitmap(const gfx::Image& image) {
    return cv::Mat(image.pixelHeight(), image.pixelWidth(), CV_8UC4,
                   const_cast<std::uint8_t*>(image.nativeData()),
                   std::size_t(image.nativeBytesPerRow()));
}

// Luminance with the weights the graphics context clips with.
void lightOfRow(const std::uint8_t* bgra, int width, std::uint8_t* out) {
    for (int x = 0; x < width; ++x, bgra += 4)
        out[x] = std::uint8_t((77u * bgra[red] + 150u * bgra[green] + 29u * bgra[blue] + 128) >> 8);
}

cv::Mat luminance(const cv::Mat& bgra) {
    cv::Mat lum(bgra.rows, bgra.cols, CV_8U);
    foundation::forEachBand(bgra.rows, bandCount(bgra.rows), [&](int begin, int end) {
        for (int y = begin; y < end; ++y)
            lightOfRow(bgra.ptr<std::uint8_t>(y), bgra.cols, lum.ptr<std::uint8_t>(y));
    });
    return lum;
}

// How much of each canvas pixel along one axis lies inside [start, start +
// length): 1 inside, a fraction on a boundary pixel, 0 outside.
std::vector<float> spanCoverage(int count, double start, double length) {
    std::vector<float> coverage(std::size_t(std::max(count, 0)));
    double end = start + length;
    for (int i = 0; i < count; ++i)
        coverage[std::size_t(i)] =
            float(std::clamp(std::min(i + 1.0, end) - std::max(double(i), start), 0.0, 1.0));
    return coverage;
}

bool coversCanvasExactly(const cv::Mat& source, const gfx::Rect& rect, cv::Size canvas) {
    return rect.x() == 0 && rect.y() == 0 && rect.width() == source.cols &&
           rect.height() == source.rows && source.cols == canvas.width &&
           source.rows == canvas.height;
}

// The source resampled onto the canvas as if stretched over rect, its edge
// pixels repeated beyond it (the rectangle's own coverage trims them). A
// source that already lies pixel for pixel on the canvas is used as it is.
cv::Mat placedOnCanvas(const cv::Mat& source, const gfx::Rect& rect, cv::Size canvas) {
    if (coversCanvasExactly(source, rect, canvas))
        return source;
    cv::Mat from = source;
    double kx = source.cols / rect.width();
    double ky = source.rows / rect.height();
    if (kx > 2 || ky > 2) {
        // Bilinear sampling of a much larger source aliases: average first.
        cv::Size reduced(std::max(1, int(std::ceil(rect.width()))),
                         std::max(1, int(std::ceil(rect.height()))));
        cv::resize(source, from, reduced, 0, 0, cv::INTER_AREA);
        kx = from.cols / rect.width();
        ky = from.rows / rect.height();
    }
    // The centre of canvas pixel x lies at source coordinate
    // (x + 0.5 - rect.x) * kx, which is pixel index that minus one half.
    cv::Matx23d canvasToSource(kx, 0, (0.5 - rect.x()) * kx - 0.5, 0, ky,
                               (0.5 - rect.y()) * ky - 0.5);
    cv::Mat placed;
    cv::warpAffine(from, placed, canvasToSource, canvas, cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                   cv::BORDER_REPLICATE);
    return placed;
}

bool drawable(const gfx::Image& image, const gfx::Rect& rect) {
    return !image.isEmpty() && rect.width() > 0 && rect.height() > 0 &&
           std::isfinite(rect.width()) && std::isfinite(rect.height()) && std::isfinite(rect.x()) &&
           std::isfinite(rect.y());
}

// One weight per canvas pixel is the product of a column and a row factor
// for each rectangle; the mask's luminance scales it further.
struct Coverage {
    std::vector<float> pictureColumns, pictureRows, maskColumns, maskRows;

    explicit Coverage(const CutOutPlacement& placement)
        : pictureColumns(spanCoverage(placement.width, placement.pictureRect.x(),
                                      placement.pictureRect.width())),
          pictureRows(spanCoverage(placement.height, placement.pictureRect.y(),
                                   placement.pictureRect.height())),
          maskColumns(
              spanCoverage(placement.width, placement.maskRect.x(), placement.maskRect.width())),
          maskRows(
              spanCoverage(placement.height, placement.maskRect.y(), placement.maskRect.height())) {
        for (std::size_t x = 0; x < pictureColumns.size(); ++x)
            pictureColumns[x] *= maskColumns[x] / 255.0f;
    }
    // The columns' factors folded into one: picture x mask / 255.
    const std::vector<float>& columns() const { return pictureColumns; }
    float row(int y) const { return pictureRows[std::size_t(y)] * maskRows[std::size_t(y)]; }
};

// The mask is a luminance plane on the canvas, or a BGRA bitmap lying pixel
// for pixel on it, whose luminance is then taken row by row.
void composeRows(const cv::Mat& picture, const cv::Mat& mask, const Coverage& coverage, int begin,
                 int end, std::uint8_t* canvas, int stride) {
    const std::vector<float>& columns = coverage.columns();
    std::vector<std::uint8_t> lightRow(std::size_t(picture.cols));
    for (int y = begin; y < end; ++y) {
        std::uint8_t* out = canvas + std::size_t(y) * std::size_t(stride);
        float rowWeight = coverage.row(y);
        if (rowWeight <= 0)
            continue;
        const std::uint8_t* light = mask.ptr<std::uint8_t>(y);
        if (mask.type() == CV_8UC4) {
            lightOfRow(light, mask.cols, lightRow.data());
            light = lightRow.data();
        }
        const std::uint8_t* in = picture.ptr<std::uint8_t>(y);
        for (int x = 0; x < picture.cols; ++x, in += 4, out += 4) {
            float weight = float(light[x]) * columns[std::size_t(x)] * rowWeight;
            // Premultiplied pixels scale as a whole, alpha with the colour.
            for (int channel = 0; channel < 4; ++channel)
                out[channel] = std::uint8_t(float(in[channel]) * weight + 0.5f);
        }
    }
}

} // namespace

foundation::Result<gfx::Image> CutOutCompositor::compose(const gfx::Image& picture,
                                                         const gfx::Image& mask,
                                                         const CutOutPlacement& placement) {
    if (placement.width <= 0 || placement.height <= 0)
        return foundation::Error{"CutOutCompositor", 1, "A cut-out needs a canvas with pixels"};
    const int stride = placement.width * 4;
    std::vector<std::uint8_t> canvas(std::size_t(stride) * std::size_t(placement.height), 0);
    if (drawable(picture, placement.pictureRect) && drawable(mask, placement.maskRect)) {
        try {
            const cv::Size size(placement.width, placement.height);
            cv::Mat placedPicture =
                placedOnCanvas(storedBitmap(picture), placement.pictureRect, size);
            cv::Mat maskBitmap = storedBitmap(mask);
            cv::Mat placedMask =
                coversCanvasExactly(maskBitmap, placement.maskRect, size)
                    ? maskBitmap
                    : placedOnCanvas(luminance(maskBitmap), placement.maskRect, size);
            Coverage coverage(placement);
            foundation::forEachBand(placement.height, bandCount(placement.height),
                                    [&](int begin, int end) {
                                        composeRows(placedPicture, placedMask, coverage, begin, end,
                                                    canvas.data(), stride);
                                    });
        } catch (const cv::Exception& exception) {
            return foundation::Error{"CutOutCompositor", 2,
                                     "The cut-out failed: " + std::string(exception.what())};
        }
    }
    return gfx::Image::fromNativePixels(placement.width, placement.height, stride,
                                        std::move(canvas));
}

double CutOutCompositor::visibleShare(const gfx::Image& picture) {
    if (picture.isEmpty() || picture.pixelWidth() <= 0 || picture.pixelHeight() <= 0)
        return 0;
    cv::Mat bitmap = storedBitmap(picture);
    std::atomic<long> visible = 0;
    foundation::forEachBand(bitmap.rows, bandCount(bitmap.rows), [&](int begin, int end) {
        long seen = 0;
        for (int y = begin; y < end; ++y) {
            const std::uint8_t* bgra = bitmap.ptr<std::uint8_t>(y);
            for (int x = 0; x < bitmap.cols; ++x)
                seen += bgra[4 * x + alpha] >= 128;
        }
        visible += seen;
    });
    return double(visible) / (double(bitmap.rows) * bitmap.cols);
}

} // namespace lumora::vision
