/*
 * Builds player items from a URL, an asset or a composition, and guards the video composition and
 * the position with the item's mutex, since PlayerItemPlayback reads the video composition from
 * its own thread.
 */
#include "media/PlayerItem.h"

#include "media/Asset.h"
#include "media/Composition.h"
#include "media/VideoComposition.h"

namespace lumora::media {

PlayerItem::PlayerItem(std::shared_ptr<Asset> asset, std::shared_ptr<const Composition> composition)
    : asset_(std::move(asset)), composition_(std::move(composition)) {}

std::shared_ptr<PlayerItem> PlayerItem::make(const foundation::Url& url) {
    return make(Asset::make(url));
}

std::shared_ptr<PlayerItem> PlayerItem::make(std::shared_ptr<Asset> asset) {
    // A null asset gets an empty composition. Each make path leaves composition_ set, so
    // duration() reads it without a check.
    auto composition = asset ? Composition::ofAsset(asset) : Composition::make();
    return std::make_shared<PlayerItem>(std::move(asset), std::move(composition));
}

std::shared_ptr<PlayerItem> PlayerItem::make(std::shared_ptr<Composition> composition) {
    // Same rule as the asset path: a null composition becomes an empty one.
    if (!composition)
        composition = Composition::make();
    return std::make_shared<PlayerItem>(nullptr, std::move(composition));
}

void PlayerItem::setVideoComposition(std::shared_ptr<const VideoComposition> videoComposition) {
    std::lock_guard lock(mutex_);
    videoComposition_ = std::move(videoComposition);
}

std::shared_ptr<const VideoComposition> PlayerItem::videoComposition() const {
    std::lock_guard lock(mutex_);
    return videoComposition_;
}

Time PlayerItem::duration() const {
    // No lock: composition_ is set only in the constructor.
    return composition_->duration();
}

Time PlayerItem::currentTime() const {
    std::lock_guard lock(mutex_);
    return position_;
}

} // namespace lumora::media
