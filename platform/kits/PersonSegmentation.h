#pragma once

#include "foundation/Error.h"
#include "gfx/Image.h"

namespace lumora::kits {

// The image segmentation facility: finds the person in a picture. Cheap to
// make; every object shares the process's one network.
class PersonSegmentation {
public:
    // A mask with the pixel size of the picture's stored bitmap, at scale 1:
    // opaque grey, light where the person is and dark elsewhere. The model
    // finds the foreground, so an animal or an object may be light too. An
    // empty picture or a missing model is an error.
    [[nodiscard]] foundation::Result<gfx::Image> segmentPersonMask(const gfx::Image& picture) const;
};

} // namespace lumora::kits
