#pragma once

#include "gfx/Image.h"

#include <memory>
#include <optional>

namespace lumora::media {
class Asset;
}

namespace lumora {

// One item of a clip list: a picture or a video.
class VideoData {
public:
    std::optional<int> index;
    std::optional<gfx::Image> image;
    std::shared_ptr<media::Asset> asset;
    bool isVideo = false;
};

} // namespace lumora
