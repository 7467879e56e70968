#pragma once

#include <string>
#include <vector>

namespace lumora {

// The PostScript names of the fonts offered for text, in the order the font
// strip shows them; each is an app resource.
const std::vector<std::string>& textFontNames();

} // namespace lumora
