#pragma once

#include "gfx/Image.h"

#include <optional>
#include <string>

namespace lumora::imaging {
class Context;
}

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

} // namespace lumora
