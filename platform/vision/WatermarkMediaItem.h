#pragma once

#include "foundation/Url.h"
#include "vision/WatermarkElement.h"

#include <memory>
#include <vector>

namespace lumora::media {
class Asset;
class AssetTrack;
} // namespace lumora::media

namespace lumora::vision {

// A video to burn pictures into, with the elements to draw over it.
class WatermarkMediaItem {
public:
    // Nothing when the file holds no video track that can be decoded.
    static std::shared_ptr<WatermarkMediaItem> withUrl(const foundation::Url& url);

    const foundation::Url& url() const { return url_; }
    const std::shared_ptr<media::Asset>& asset() const { return asset_; }
    const std::shared_ptr<media::AssetTrack>& videoTrack() const { return videoTrack_; }

    // Drawn in the order added, each over the ones before it.
    void addElements(const std::vector<std::shared_ptr<WatermarkElement>>& elements);
    const std::vector<std::shared_ptr<WatermarkElement>>& elements() const { return elements_; }

    WatermarkMediaItem(foundation::Url url, std::shared_ptr<media::Asset> asset,
                       std::shared_ptr<media::AssetTrack> videoTrack);

private:
    foundation::Url url_;
    std::shared_ptr<media::Asset> asset_;
    std::shared_ptr<media::AssetTrack> videoTrack_;
    std::vector<std::shared_ptr<WatermarkElement>> elements_;
};

} // namespace lumora::vision
