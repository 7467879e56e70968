#pragma once

#include "foundation/Url.h"
#include "gfx/Image.h"
#include "media/PixelBuffer.h"
#include "media/Time.h"

#include <memory>
#include <vector>

namespace lumora::testing {

struct DecodedPicture {
    std::shared_ptr<media::PixelBuffer> picture; // BGRA, as stored
    media::Time time;
};

// Every frame of the file's first video track as stored (not turned by its
// display transform), with its presentation time.
std::vector<DecodedPicture> readPictures(const foundation::Url& url);

// Straight R, G, B, A of a BGRA picture's pixel.
gfx::Rgba8 pixelAt(const media::PixelBuffer& picture, int x, int y);

// The upright pictures shown at the given times (display transform applied).
std::vector<gfx::Image> uprightPictures(const foundation::Url& url,
                                        const std::vector<media::Time>& times);

} // namespace lumora::testing
