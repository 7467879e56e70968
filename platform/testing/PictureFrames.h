#pragma once

#include "gfx/AffineTransform.h"
#include "gfx/Image.h"
#include "gfx/Rect.h"
#include "media/PixelBuffer.h"

#include <vector>

namespace lumora::testing {

// Draws `part` (in the stored bitmap's pixels) of a photo into a BGRA frame
// so that the frame, once shown through the track's transform, shows that
// part upright and stretched over the whole picture. Frames drawn with a
// moving part pan or zoom over the photo.
void drawPicturePart(media::PixelBuffer& frame, const gfx::Image& photo, gfx::Rect part,
                     const gfx::AffineTransform& shownBy = gfx::AffineTransform::identity());

// A picture of the given size in one opaque colour.
gfx::Image plainPicture(int width, int height, gfx::Rgba8 color);

} // namespace lumora::testing
