/*
 * Takes a still from an asset's video. It wraps the asset in a Composition and picks a video
 * track. It then builds a one-instruction VideoComposition that draws only that track, upright
 * when the preferred transform is applied. The frame is rendered at a clamped time, converted to
 * BGRA and copied row by row into a tightly packed buffer of the exact picture size.
 */
#include "media/ImageGenerator.h"

#include "media/Asset.h"
#include "media/Composition.h"
#include "media/VideoComposition.h"
#include "media/VideoCompositionRenderer.h"
#include "media/VideoCompositor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lumora::media {

using foundation::Error;

namespace {

// Codes of the "media.image" domain.
enum class ImageError { NoAsset = 1, InvalidTime = 2, NoVideo = 3, OutOfMemory = 4 };

Error imageError(ImageError code, std::string message) {
    return Error{"media.image", int(code), std::move(message)};
}

} // namespace

std::shared_ptr<ImageGenerator> ImageGenerator::make(std::shared_ptr<Asset> asset) {
    return std::make_shared<ImageGenerator>(std::move(asset));
}

foundation::Result<gfx::Image> ImageGenerator::copyImage(Time time) const {
    if (!asset_)
        return imageError(ImageError::NoAsset, "There is no asset to take a picture from.");
    // The asset's own error is returned as it stands, before the time is checked.
    if (auto error = asset_->error())
        return *error;
    if (!time.isNumeric())
        return imageError(ImageError::InvalidTime, "The time of the picture is not valid.");
    auto composition = Composition::ofAsset(asset_);
    std::shared_ptr<CompositionTrack> track;
    for (const auto& candidate : composition->tracks(MediaType::Video)) {
        // Tracks are tried in composition order. The first one that is non-empty and whose first
        // segment's source track is decodable wins.
        if (!candidate->isEmpty() && candidate->segments().front().sourceTrack->isDecodable()) {
            track = candidate;
            break;
        }
    }
    if (!track)
        return imageError(ImageError::NoVideo, "\"" + asset_->url().lastPathComponent() +
                                                   "\" has no video to take a picture from.");

    // Only that track, drawn upright or as stored.
    auto video = VideoComposition::make();
    gfx::Size size = track->naturalSize();
    gfx::AffineTransform transform;
    if (appliesTransform_) {
        transform = track->preferredTransform().anchored(size);
        // The render size becomes the bounding size of the transformed natural size.
        size = transform.boundingSize(size);
    }
    auto layer = VideoCompositionLayerInstruction::make(*track);
    layer->setTransform(transform, Time::zero());
    auto instruction = VideoCompositionInstruction::make();
    Time end = track->timeRange().end();
    // The instruction spans from zero to the track's end, so every clamped time below falls inside
    // it.
    instruction->setTimeRange(TimeRange::make(Time::zero(), end));
    instruction->setLayerInstructions({layer});
    video->setInstructions({instruction});
    video->setRenderSize(size);

    // A negative time becomes zero. A time at or past the end becomes the end minus one
    // microsecond; with an end of 10 s that is 9.999999 s. No time comes before the first
    // segment's start.
    Time at = time < Time::zero() ? Time::zero() : time;
    if (at >= end)
        at = end - Time::make(1, 1000000);
    if (at < track->segments().front().compositionRange.start)
        at = track->segments().front().compositionRange.start;
    VideoCompositionRenderer renderer(composition, video);
    auto frame = renderer.frameAt(at);
    if (!frame)
        return frame.error();
    VideoCompositor converter;
    // The renderer rounds to even sides; the picture keeps the exact size.
    int width = std::max(1, int(std::lround(size.width))),
        height = std::max(1, int(std::lround(size.height)));
    auto bgra = converter.convert(*frame.value(), PixelFormat::BGRA);
    if (!bgra)
        return imageError(ImageError::OutOfMemory, "Out of memory while taking a picture.");
    // Clamping to the converted frame keeps the row copy within its plane.
    width = std::min(width, bgra->width());
    height = std::min(height, bgra->height());
    // Output rows are exactly width * 4 bytes with no padding. Source rows advance by bytesPerRow,
    // which may be larger.
    std::vector<uint8_t> argb(size_t(width) * 4 * size_t(height));
    for (int y = 0; y < height; ++y)
        std::memcpy(argb.data() + size_t(y) * size_t(width) * 4,
                    bgra->planeData(0) + size_t(y) * bgra->bytesPerRow(0), size_t(width) * 4);
    return gfx::Image::fromNativePixels(width, height, width * 4, std::move(argb));
}

} // namespace lumora::media
