#pragma once

#include "foundation/Url.h"
#include "gfx/Image.h"

#include <optional>

namespace lumora {

// What a road hands the result screen: the video it made, or the picture.
struct ResultScreenInputs {
    bool isVideo = false;
    std::optional<foundation::Url> videoURL;
    gfx::Image finalImage;
};

} // namespace lumora
