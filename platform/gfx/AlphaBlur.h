#pragma once

#include <cstdint>

namespace lumora::gfx {

// Approximate Gaussian blur of an 8-bit coverage plane: three box passes
// each way, zero outside the plane.
class AlphaBlur {
public:
    static void apply(std::uint8_t* data, int width, int height, int stride, double sigma);
};

} // namespace lumora::gfx
