#pragma once

#include "foundation/Url.h"

#include <string>

namespace lumora::services {

enum class AssetMediaType { Image, Video };

// One picture or video of the photo library: a file in the user's pictures
// or videos folder.
struct PhotoAsset {
    // Stable for as long as the file stays where it is: its full path.
    std::string localIdentifier;
    foundation::Url url;
    AssetMediaType mediaType = AssetMediaType::Image;
    // Seconds since 1970 of the file's last change.
    double creationDate = 0;

    friend bool operator==(const PhotoAsset&, const PhotoAsset&) = default;
};

} // namespace lumora::services
