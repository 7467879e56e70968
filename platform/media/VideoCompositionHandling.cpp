/*
 * Runs a video composition's handler on decoded frames and converts pictures for output. Each
 * frame is converted into a BGRA image of its own size in storage from a pool, wrapped in a
 * request and passed to the handler. A usable output is kept, and the source storage goes back to
 * the pool. Three scalers serve the three conversions, each on one thread; out of memory becomes a
 * compose error, while any other handler exception is dropped.
 */
#include "media/VideoCompositionHandling.h"

#include "gfx/PixelStoragePool.h"
#include "media/ComposeError.h"
#include "media/VideoComposition.h"

#include <algorithm>
#include <new>
#include <vector>

namespace lumora::media {

VideoCompositionHandling::VideoCompositionHandling(
    std::shared_ptr<const VideoComposition> videoComposition)
    : videoComposition_(std::move(videoComposition)) {}

foundation::Result<std::optional<gfx::Image>>
VideoCompositionHandling::handled(const PixelBuffer& frame, Time time,
                                  std::optional<std::int64_t> frameIndex) {
    // No handler gives an empty result, not an error.
    if (!videoComposition_->handler())
        return std::optional<gfx::Image>();
    try {
        return handledPicture(frame, time, frameIndex);
    } catch (const std::bad_alloc&) {
        return composeError(ComposeError::OutOfMemory, "Out of memory while rendering the video.");
    }
}

std::optional<gfx::Image>
VideoCompositionHandling::handledPicture(const PixelBuffer& frame, Time time,
                                         std::optional<std::int64_t> frameIndex) {
    auto source = sourceImage(frame);
    // A frame that fails to convert also gives an empty result.
    if (!source)
        return std::nullopt;
    std::optional<gfx::Image> output;
    {
        VideoCompositionRequest request(*source, time, frameIndex);
        try {
            videoComposition_->handler()(request);
        } catch (const std::bad_alloc&) {
            // Out of memory is passed on so handled can report it as an error.
            throw;
        } catch (...) {
            // a failing handler shows the source picture
        }
        // An output is kept only when it is non-empty and has native pixels; otherwise the caller
        // gets nothing.
        if (request.output() && !request.output()->isEmpty() && request.output()->nativeData())
            output = request.output();
    }
    // The block ends the request before the source's storage goes back to the pool.
    gfx::PixelStoragePool::give(std::move(*source));
    return output;
}

// Pictures handed back here return their storage to the pool for later frames.
void VideoCompositionHandling::recycle(gfx::Image&& picture) {
    gfx::PixelStoragePool::give(std::move(picture));
}

// Converted straight into the image's own pixels: a frame is large, and
// every copy of it costs as much as the conversion.
std::optional<gfx::Image> VideoCompositionHandling::sourceImage(const PixelBuffer& frame) {
    int width = frame.width(), height = frame.height();
    // Four bytes per BGRA pixel, with unpadded rows: 1920x1080 takes 7680 bytes a row and 8294400
    // in all.
    int rowBytes = width * 4;
    auto pixels = gfx::PixelStoragePool::takeForOverwrite(size_t(rowBytes) * size_t(height));
    PictureScaler::Setup setup{
        .sourceWidth = width,
        .sourceHeight = height,
        .sourceFormat = PictureScaler::formatOf(frame.pixelFormat()),
        .sourceFullRange = isFullRange(frame.pixelFormat()),
        .targetWidth = width,
        .targetHeight = height,
        .targetFormat = AV_PIX_FMT_BGRA,
        .matrix = ColorMatrix::forUntagged(height),
        .flags = SWS_BILINEAR,
        .threads = 1,
    };
    PictureScaler::Output out;
    out.data[0] = pixels.data();
    out.stride[0] = rowBytes;
    if (!toSource_.scale(setup, PictureScaler::Input::of(frame), out))
        return std::nullopt;
    return gfx::Image::fromNativePixels(width, height, rowBytes, std::move(pixels));
}

// The handler's bytes are read as straight BGRA, as a frame's are: video
// pictures are opaque, and a picture with transparency shows its colour.
bool VideoCompositionHandling::convert(const gfx::Image& picture, const Target& target,
                                       const PictureScaler::Output& out) {
    // convert fails and leaves out untouched when the picture has no native pixels.
    if (!picture.nativeData())
        return false;
    // The matrix is chosen from the larger of the picture's and the target's heights.
    PictureScaler::Setup setup{
        .sourceWidth = picture.pixelWidth(),
        .sourceHeight = picture.pixelHeight(),
        .sourceFormat = AV_PIX_FMT_BGRA,
        .targetWidth = target.width,
        .targetHeight = target.height,
        .targetFormat = target.format,
        .targetFullRange = target.fullRange,
        .matrix = ColorMatrix::forUntagged(std::max(picture.pixelHeight(), target.height)),
        .flags = SWS_BILINEAR,
        .threads = 1,
    };
    PictureScaler::Input in;
    in.data[0] = picture.nativeData();
    in.stride[0] = picture.nativeBytesPerRow();
    return fromPicture_.scale(setup, in, out);
}

bool VideoCompositionHandling::convert(const PixelBuffer& frame, const Target& target,
                                       const PictureScaler::Output& out) {
    // Point sampling suffices when only the pixel format changes; a resize uses bilinear.
    bool sameSize = frame.width() == target.width && frame.height() == target.height;
    PictureScaler::Setup setup{
        .sourceWidth = frame.width(),
        .sourceHeight = frame.height(),
        .sourceFormat = PictureScaler::formatOf(frame.pixelFormat()),
        .sourceFullRange = isFullRange(frame.pixelFormat()),
        .targetWidth = target.width,
        .targetHeight = target.height,
        .targetFormat = target.format,
        .targetFullRange = target.fullRange,
        .matrix = ColorMatrix::forUntagged(std::max(frame.height(), target.height)),
        .flags = sameSize ? SWS_POINT : SWS_BILINEAR,
        .threads = 1,
    };
    return fromFrame_.scale(setup, PictureScaler::Input::of(frame), out);
}

} // namespace lumora::media
