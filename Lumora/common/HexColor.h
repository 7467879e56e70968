#pragma once

#include "gfx/Color.h"

#include <string_view>

namespace lumora {

// A colour from a hexadecimal code such as "ff477e" or "#ff477e". One
// leading "#" is dropped; then leading white space, an optional "0x" and
// the hexadecimal digits are read, up to the first other character. The
// lowest 24 bits give red, green and blue. A text without digits gives black;
// the alpha is always the one given.
gfx::Color colorWithHexString(std::string_view hexString, double alpha);

} // namespace lumora
