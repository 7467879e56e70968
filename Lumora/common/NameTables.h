#pragma once

#include <string>
#include <vector>

namespace lumora {

// The strips' fixed rows, each list made once on first use (safe when two
// threads get there together) and read only afterwards. Repeated rows are
// meant: each row is its own strip entry.

// "NONE2", then the background pictures "bg1" to "bg24".
const std::vector<std::string>& frameImageNames();
// The sticker pictures "stkr1" to "stkr42".
const std::vector<std::string>& stickerImageNames();
// "NONE", then 36 filter names.
const std::vector<std::string>& filterNames();
// "none2", then 107 colour codes.
const std::vector<std::string>& colorHexCodes();

} // namespace lumora
