#pragma once

#include "gfx/Image.h"
#include "gfx/ImageOrientation.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumora::testing {

// A HEIC photo as a phone writes one: the bitmap it stores, the rotation
// and mirror its container gives that bitmap, and, optionally, an EXIF
// orientation tag as well.
struct HeicFixture {
    gfx::Image stored;
    gfx::ImageOrientation orientation = gfx::ImageOrientation::Up;
    std::optional<gfx::ImageOrientation> exifOrientation;
};

// The file's bytes, made with libheif's encoder; empty when it failed.
std::vector<std::uint8_t> heicBytes(const HeicFixture& fixture);
// Writes the file, making the folders on the way; false when it failed.
bool writeHeic(const std::string& path, const HeicFixture& fixture);

// The picture the fixture should show: its bitmap turned by its container's
// orientation.
gfx::Image uprightHeicPicture(const HeicFixture& fixture);

} // namespace lumora::testing
