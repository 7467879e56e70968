#pragma once

#include "gfx/ImageCodec.h"

#include <cstdint>
#include <optional>
#include <span>

namespace lumora::gfx {

// HEIC and HEIF pictures (what phones save by default) over libheif.
// libheif turns the picture by the container's own rotation and mirror, so
// what comes out is upright; an EXIF orientation inside the file describes
// the stored pixels too and must not be applied on top.
class HeicCodec {
public:
    // True when the bytes start like a HEIF file libheif can read.
    static bool recognises(std::span<const std::uint8_t> bytes);
    // The upright picture, premultiplied; nullopt for damaged or truncated
    // files and for pictures larger than ImageCodec::maxPixels.
    static std::optional<NativeBitmap> decode(std::span<const std::uint8_t> bytes);
};

} // namespace lumora::gfx
