#pragma once

#include <bit>
#include <cstdint>

namespace lumora::gfx {

// Byte offsets of the channels inside one native ARGB32 pixel.
inline constexpr bool nativeIsLittle = std::endian::native == std::endian::little;
inline constexpr int kB = nativeIsLittle ? 0 : 3;
inline constexpr int kG = nativeIsLittle ? 1 : 2;
inline constexpr int kR = nativeIsLittle ? 2 : 1;
inline constexpr int kA = nativeIsLittle ? 3 : 0;

// Premultiplies one 8-bit channel with rounding.
inline std::uint8_t premultiply(std::uint8_t channel, std::uint8_t alpha) {
    unsigned t = unsigned(channel) * alpha + 128;
    return std::uint8_t((t + (t >> 8)) >> 8);
}

// The inverse, clamped (a premultiplied channel can never exceed alpha).
inline std::uint8_t unpremultiply(std::uint8_t channel, std::uint8_t alpha) {
    if (alpha == 0)
        return 0;
    if (alpha == 255)
        return channel;
    unsigned v = (unsigned(channel) * 255 + alpha / 2) / alpha;
    return std::uint8_t(v > 255 ? 255 : v);
}

} // namespace lumora::gfx
