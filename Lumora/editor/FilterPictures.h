#pragma once

#include "gfx/Image.h"

#include <memory>
#include <optional>
#include <string>

namespace lumora::imaging {
class Context;
}
namespace lumora::media {
class Asset;
class VideoComposition;
} // namespace lumora::media

namespace lumora {

// The picture through a filter of that name at its defaults, rendered over
// the output's extent; nothing when there is no such filter or no output.
std::optional<gfx::Image> filteredThumbnail(const std::string& filterName,
                                            const gfx::Image& picture,
                                            const imaging::Context& context);

// One video frame through a new filter of that name, its edge pixels
// repeating outwards, rendered at the frame's own size; nothing when there
// is no such filter or no output. Safe on several threads at once.
std::optional<gfx::Image> filteredFrame(const std::string& filterName, const gfx::Image& frame,
                                        const imaging::Context& context);

// The asset's video with every frame through its own filter of that name; a
// frame the filter gives nothing for shows as it was. The frames are
// independent of each other, so an export filters several at once.
std::shared_ptr<media::VideoComposition>
filteringComposition(const std::shared_ptr<media::Asset>& asset, const std::string& filterName);

} // namespace lumora
