#include "media/AssetTrack.h"

#include "media/Asset.h"

namespace lumora::media {

AssetTrack::AssetTrack(const Asset* asset, Description description)
    : asset_(asset), d_(std::move(description)) {}

std::shared_ptr<const Asset> AssetTrack::asset() const {
    return asset_ ? asset_->weak_from_this().lock() : nullptr;
}

} // namespace lumora::media
