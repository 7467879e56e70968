#pragma once

#include "foundation/Url.h"

#include <optional>
#include <string>

namespace lumora::services {

// A song of the user's music library.
struct MediaItem {
    // Where the song's file is; none when it cannot be read (the library
    // still lists it, with the reason).
    std::optional<foundation::Url> assetURL;
    std::string title;
    std::string artist;
    double playbackDuration = 0;
    // Why the file cannot be used; empty when it can.
    std::string problem;
    // The file itself, readable or not.
    foundation::Url file;
};

} // namespace lumora::services
