#pragma once

// Internal to the imaging module.

#include "gfx/Image.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumora::imaging {

// Pixel memory each thread keeps for the pictures a filter makes and drops
// again within one render (a blur, a mask). A video's frames, filtered one
// after another on each thread, then reuse the same pages: fresh ones cost
// more than the filter, and threads mapping them at once queue up. The
// shared pool is the fallback, and holds too few for eight frames' worth.
class ScratchPixels {
public:
    // `bytes` bytes, all zero.
    static std::vector<std::uint8_t> take(std::size_t bytes);
    // The same with whatever bytes they held, for a caller that writes all.
    static std::vector<std::uint8_t> takeForOverwrite(std::size_t bytes);
    // The picture's pixels for this thread's next take, when nobody else
    // holds them.
    static void give(gfx::Image&& image);
};

} // namespace lumora::imaging
