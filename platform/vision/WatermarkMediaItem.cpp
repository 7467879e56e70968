/*
 * Makes an item only for file URLs whose asset has a decodable video track with a non-empty
 * natural size, taking the first such track. addElements then appends the non-null elements to
 * draw over it.
 */
#include "vision/WatermarkMediaItem.h"

#include "media/Asset.h"
#include "media/AssetTrack.h"

namespace lumora::vision {

WatermarkMediaItem::WatermarkMediaItem(foundation::Url url, std::shared_ptr<media::Asset> asset,
                                       std::shared_ptr<media::AssetTrack> videoTrack)
    : url_(std::move(url)), asset_(std::move(asset)), videoTrack_(std::move(videoTrack)) {}

std::shared_ptr<WatermarkMediaItem> WatermarkMediaItem::withUrl(const foundation::Url& url) {
    // A URL that is not a file URL returns null before any asset is opened.
    if (!url.isFileUrl())
        return nullptr;
    auto asset = media::Asset::make(url);
    for (const auto& track : asset->tracks(media::MediaType::Video)) {
        if (track->isDecodable() && !track->naturalSize().isEmpty())
            return std::make_shared<WatermarkMediaItem>(url, asset, track);
    }
    return nullptr;
}

void WatermarkMediaItem::addElements(
    const std::vector<std::shared_ptr<WatermarkElement>>& elements) {
    for (const auto& element : elements) {
        // Null entries are dropped. The rest keep their order, which is the order they are drawn
        // in.
        if (element)
            elements_.push_back(element);
    }
}

} // namespace lumora::vision
