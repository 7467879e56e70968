#pragma once

// Internal to the imaging module: bitmaps seen as OpenCV matrices without a
// copy, and OpenCV's filters run over bands of rows on our threads.

#include "gfx/Image.h"
#include "imaging/PixelKernels.h"

#include <functional>
#include <opencv2/core.hpp>

namespace lumora::imaging {

// A read-only view; OpenCV takes a non-const pointer but nothing writes.
inline cv::Mat matOf(const gfx::Image& image) {
    return cv::Mat(image.pixelHeight(), image.pixelWidth(), CV_8UC4,
                   const_cast<std::uint8_t*>(image.nativeData()),
                   size_t(image.nativeBytesPerRow()));
}

inline cv::Mat matOf(Bitmap& bitmap) {
    return cv::Mat(bitmap.height, bitmap.width, CV_8UC4, bitmap.data.data());
}

// Pixels outside a clamped picture repeat its edge; outside any other they
// are transparent (zero, premultiplied).
inline int borderFor(bool clamped) {
    return clamped ? cv::BORDER_REPLICATE : cv::BORDER_CONSTANT;
}

// Runs filter(sourceBand, destinationBand) over bands of rows. A band of the
// source is a view into the whole matrix, so OpenCV reads the rows around
// it as neighbours and the bands join without seams.
inline void filterInBands(const cv::Mat& source, cv::Mat& destination, int threads,
                          const std::function<void(const cv::Mat&, cv::Mat&)>& filter) {
    foundation::forEachRowBand(source.rows, effectiveThreadCount(threads), [&](int begin, int end) {
        cv::Mat sourceBand = source.rowRange(begin, end);
        cv::Mat destinationBand = destination.rowRange(begin, end);
        filter(sourceBand, destinationBand);
    });
}

// A Gaussian blur of standard deviation sigma over a whole bitmap.
gfx::Image gaussianBlur(const gfx::Image& image, double sigma, bool clamped, int threads);

} // namespace lumora::imaging
