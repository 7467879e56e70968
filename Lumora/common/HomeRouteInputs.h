#pragma once

#include "foundation/Url.h"
#include "gfx/Image.h"

#include <optional>

namespace lumora {

// What the screens opened from home take before they are pushed: the
// editor reads isFirst, btnTag and selectedUrl; the clip arranger
// selectedUrl (its selectedURL); the photo tool selectedImage; the audio
// result screen audioURL.
struct HomeRouteInputs {
    bool isFirst = false;
    int btnTag = 0;
    std::optional<foundation::Url> selectedUrl;
    std::optional<gfx::Image> selectedImage;
    std::optional<foundation::Url> audioURL;
};

} // namespace lumora
