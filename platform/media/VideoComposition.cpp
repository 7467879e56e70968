/*
 * Builds the default video composition of an asset or composition: one instruction over the whole
 * duration, with a layer for each non-empty video track at its preferred transform, and the render
 * size and frame duration taken from the first such track. instructionAt scans the instructions in
 * order, and the pixel sizes round the render size.
 */
#include "media/VideoComposition.h"

#include "media/Asset.h"
#include "media/AssetTrack.h"
#include "media/Composition.h"

#include <algorithm>
#include <cmath>

namespace lumora::media {

namespace {

int wholePixels(double points) {
    long pixels = std::isfinite(points) ? std::lround(std::fabs(points)) : 0;
    return int(std::clamp<long>(pixels, 2, 16384));
}

} // namespace

std::shared_ptr<VideoComposition> VideoComposition::make() {
    return std::make_shared<VideoComposition>();
}

std::shared_ptr<VideoComposition>
VideoComposition::fromPropertiesOfComposition(const Composition& composition) {
    auto result = make();
    auto instruction = VideoCompositionInstruction::make();
    instruction->setTimeRange(TimeRange::make(Time::zero(), composition.duration()));
    std::vector<std::shared_ptr<VideoCompositionLayerInstruction>> layers;
    bool first = true;
    for (const auto& track : composition.tracks(MediaType::Video)) {
        if (track->isEmpty())
            continue;
        gfx::Size size = track->naturalSize();
        gfx::AffineTransform transform = track->preferredTransform().anchored(size);
        auto layer = VideoCompositionLayerInstruction::make(*track);
        layer->setTransform(transform, Time::zero());
        layers.push_back(layer);
        if (first) {
            result->setRenderSize(transform.boundingSize(size));
            // A rate outside 0 to 240 keeps the default of 1/30 s; 25 fps gives 3600 at timescale
            // 90000.
            float fps = track->segments().front().sourceTrack->nominalFrameRate();
            if (fps > 0 && fps <= 240)
                result->setFrameDuration(Time::makeWithSeconds(1.0 / fps, 90000));
            first = false;
        }
    }
    // With no non-empty video track the render size is zero, which the pixel sizes still raise to
    // 2.
    if (first)
        result->setRenderSize({0, 0});
    instruction->setLayerInstructions(std::move(layers));
    result->setInstructions({instruction});
    return result;
}

std::shared_ptr<VideoComposition>
VideoComposition::fromPropertiesOfAsset(const std::shared_ptr<Asset>& asset) {
    // A null asset gives a composition with no instructions and the default frame duration.
    if (!asset)
        return make();
    return fromPropertiesOfComposition(*Composition::ofAsset(asset));
}

std::shared_ptr<VideoComposition> VideoComposition::withHandler(const std::shared_ptr<Asset>& asset,
                                                                Handler handler) {
    auto result = fromPropertiesOfAsset(asset);
    result->setHandler(std::move(handler));
    return result;
}

std::shared_ptr<const VideoCompositionInstruction>
VideoComposition::instructionAt(Time time) const {
    // The first instruction whose range contains the time wins; null entries are skipped.
    for (const auto& instruction : instructions_) {
        if (instruction && instruction->timeRange().contains(time))
            return instruction;
    }
    return nullptr;
}

int VideoComposition::pixelWidth() const {
    return wholePixels(renderSize_.width);
}
int VideoComposition::pixelHeight() const {
    return wholePixels(renderSize_.height);
}

} // namespace lumora::media
