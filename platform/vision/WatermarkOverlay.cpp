/*
 * Draws all elements once into a layer of the video's size. The constructor trims away fully
 * transparent rows at the top and bottom, and blendOnto composites the remaining band onto each
 * BGRA frame in parallel row bands. The blend treats the layer's colour as already multiplied by
 * its alpha.
 */
#include "vision/WatermarkOverlay.h"

#include "foundation/RowBands.h"
#include "gfx/GraphicsContext.h"
#include "media/PixelBuffer.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace lumora::vision {

// The layer's native pixels and a BGRA picture share one byte order only
// on little-endian machines.
static_assert(std::endian::native == std::endian::little);

namespace {

foundation::Error overlayError(int code, const std::string& message) {
    return foundation::Error{"vision.watermark", code, message};
}

// A row is clear when the alpha byte, byte 3 of each 4-byte pixel, is zero across the whole width.
bool rowIsClear(const gfx::Image& layer, int y) {
    const std::uint8_t* row = layer.nativeData() + size_t(y) * size_t(layer.nativeBytesPerRow());
    for (int x = 0; x < layer.pixelWidth(); ++x) {
        if (row[4 * x + 3] != 0)
            return false;
    }
    return true;
}

// Computes top plus below scaled by uncovered/255, rounded to nearest and clamped to 255. For
// example, top 100, below 200 and uncovered 128 give (25600 + 127) / 255 = 100, so the result is
// 200.
std::uint8_t over(std::uint8_t top, std::uint8_t below, unsigned uncovered) {
    return std::uint8_t(std::min(255u, top + (below * uncovered + 127) / 255));
}

} // namespace

// A fully clear layer leaves firstRow_ and endRow_ both at the height, which makes blendOnto do
// nothing.
WatermarkOverlay::WatermarkOverlay(gfx::Image layer) : layer_(std::move(layer)) {
    int rows = layer_.pixelHeight();
    while (firstRow_ < rows && rowIsClear(layer_, firstRow_))
        ++firstRow_;
    endRow_ = rows;
    while (endRow_ > firstRow_ && rowIsClear(layer_, endRow_ - 1))
        --endRow_;
}

foundation::Result<WatermarkOverlay>
WatermarkOverlay::draw(const std::vector<std::shared_ptr<WatermarkElement>>& elements, int width,
                       int height) {
    // A non-positive size gives error 1. A missing context, or an image whose pixel size differs
    // from the request, gives error 2.
    if (width <= 0 || height <= 0)
        return overlayError(1, "The video has no picture size.");
    auto context = gfx::GraphicsContext::imageContext(
        {static_cast<double>(width), static_cast<double>(height)}, false, 1);
    if (!context)
        return overlayError(2, "No picture of the video's size could be made.");
    for (const auto& element : elements) {
        // Elements that are null or have an empty image or frame are skipped. Frames are
        // standardized, so a rectangle with negative width or height is drawn in its positive
        // form.
        if (element && !element->image().isEmpty() && !element->frame().isEmpty())
            context->drawImage(element->image(), element->frame().standardized());
    }
    gfx::Image layer = context->makeImage();
    if (layer.pixelWidth() != width || layer.pixelHeight() != height)
        return overlayError(2, "No picture of the video's size could be made.");
    return WatermarkOverlay(std::move(layer));
}

void WatermarkOverlay::blendOnto(media::PixelBuffer& picture) const {
    // A frame that is not BGRA or not the layer's size is left unchanged without an error, as is
    // any frame when the layer has no visible rows.
    if (picture.pixelFormat() != media::PixelFormat::BGRA || picture.width() != width() ||
        picture.height() != height() || firstRow_ >= endRow_)
        return;
    // The rows are split into bands of up to 64, so 130 rows give 3 bands. Band bounds are
    // relative to firstRow_.
    constexpr int RowsPerBand = 64;
    int rows = endRow_ - firstRow_;
    foundation::forEachBand(rows, (rows + RowsPerBand - 1) / RowsPerBand, [&](int begin, int end) {
        blendRows(picture, firstRow_ + begin, firstRow_ + end);
    });
}

// Each buffer's own stride is used. Pixels with zero coverage are skipped, while covered pixels
// get the blended B, G and R and an alpha of 255.
void WatermarkOverlay::blendRows(media::PixelBuffer& picture, int begin, int end) const {
    const int stride = layer_.nativeBytesPerRow();
    for (int y = begin; y < end; ++y) {
        const std::uint8_t* top = layer_.nativeData() + size_t(y) * size_t(stride);
        std::uint8_t* frame = picture.planeData(0) + size_t(y) * size_t(picture.bytesPerRow(0));
        for (int x = 0; x < width(); ++x, top += 4, frame += 4) {
            unsigned coverage = top[3];
            if (coverage == 0)
                continue;
            unsigned uncovered = 255 - coverage;
            for (int channel = 0; channel < 3; ++channel)
                frame[channel] = over(top[channel], frame[channel], uncovered);
            frame[3] = 255;
        }
    }
}

} // namespace lumora::vision
