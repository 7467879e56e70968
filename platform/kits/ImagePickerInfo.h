#pragma once

#include "foundation/Url.h"
#include "services/PhotoAsset.h"

#include <optional>
#include <string>

namespace lumora::kits {

// What the picker hands its delegate for a picked item.
struct ImagePickerInfo {
    // "public.image" or "public.movie".
    std::string mediaType;
    // A picked video's file.
    std::optional<foundation::Url> mediaURL;
    // A picked picture's file.
    std::optional<foundation::Url> imageURL;
    // The library's item.
    std::optional<services::PhotoAsset> phAsset;
};

} // namespace lumora::kits
