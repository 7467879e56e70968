#pragma once

#include "foundation/Url.h"
#include "media/Time.h"

#include <memory>
#include <mutex>

namespace lumora::media {

class Asset;
class Composition;
class VideoComposition;

// What a player plays: an asset or a composition, with an optional video
// composition (without one the video shows as stored, at its preferred
// transform). The item keeps its own position while it is not current.
class PlayerItem {
public:
    // Posted on the player's (main) thread, with the item as the object,
    // once each time the item plays to its end.
    static constexpr const char* didPlayToEndTimeNotification = "PlayerItemDidPlayToEndTime";

    static std::shared_ptr<PlayerItem> make(const foundation::Url& url);
    static std::shared_ptr<PlayerItem> make(std::shared_ptr<Asset> asset);
    static std::shared_ptr<PlayerItem> make(std::shared_ptr<Composition> composition);

    // The asset it was made from (nothing for a composition).
    const std::shared_ptr<Asset>& asset() const { return asset_; }
    const std::shared_ptr<const Composition>& composition() const { return composition_; }

    void setVideoComposition(std::shared_ptr<const VideoComposition> videoComposition);
    std::shared_ptr<const VideoComposition> videoComposition() const;

    Time duration() const;
    // Where the item stands: its player's current time while it is current.
    Time currentTime() const;

    PlayerItem(std::shared_ptr<Asset> asset, std::shared_ptr<const Composition> composition);

private:
    friend class Player;

    std::shared_ptr<Asset> asset_;
    std::shared_ptr<const Composition> composition_;
    mutable std::mutex mutex_;
    std::shared_ptr<const VideoComposition> videoComposition_;
    Time position_ = Time::zero();
    bool endPosted_ = false;
};

} // namespace lumora::media
