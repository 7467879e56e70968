/*
 * A track reaches its owning asset through a raw pointer and works out its held range once, on
 * first request, keeping it in shared state.
 */
#include "media/AssetTrack.h"

#include "media/Asset.h"
#include "media/HeldRange.h"

namespace lumora::media {

AssetTrack::AssetTrack(const Asset* asset, Description description)
    : asset_(asset), d_(std::move(description)) {}

std::shared_ptr<const Asset> AssetTrack::asset() const {
    return asset_ ? asset_->weak_from_this().lock() : nullptr;
}

TimeRange AssetTrack::heldTimeRange() const {
    std::call_once(held_->once, [this] { held_->range = HeldRange::read(*this); });
    return held_->range;
}

} // namespace lumora::media
