#include "media/AssetTrack.h"

namespace lumora::media {

AssetTrack::AssetTrack(std::weak_ptr<const Asset> asset, Description description)
    : asset_(std::move(asset))
    , d_(std::move(description))
{
}

} // namespace lumora::media
