#pragma once

#include "foundation/Error.h"
#include "foundation/Url.h"

#include <string>

namespace lumora::media {

// What a sound file says about itself: its tags and its length.
struct AssetMetadata {
    // Empty when the file carries no such tag.
    std::string title;
    std::string artist;
    double durationSeconds = 0;

    // Reads the file's tags and checks it holds a sound we can decode; an
    // error when it cannot be read or has no decodable sound.
    [[nodiscard]] static foundation::Result<AssetMetadata> read(const foundation::Url& url);
};

} // namespace lumora::media
