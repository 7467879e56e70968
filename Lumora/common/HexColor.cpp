/*
 * Parses a hexadecimal colour code: scanHex reads the number, and colorWithHexString splits its
 * low 24 bits into red, green and blue, each divided by 255.
 */
#include "common/HexColor.h"

#include "foundation/HexDigit.h"

#include <cstdint>
#include <optional>

namespace lumora {

namespace {

bool isWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Reads an unsigned 64-bit hexadecimal number; longer numbers wrap, so the
// low bits are always those of the last digits.
std::optional<uint64_t> scanHex(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && isWhiteSpace(text[at]))
        ++at;
    // The 0x is skipped only when a hex digit follows it; "0x" alone reads as the single digit 0.
    if (at + 2 < text.size() && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X') &&
        foundation::hexDigitValue(text[at + 2]))
        at += 2;
    if (at >= text.size() || !foundation::hexDigitValue(text[at]))
        return std::nullopt;
    uint64_t value = 0;
    for (; at < text.size(); ++at) {
        auto digit = foundation::hexDigitValue(text[at]);
        if (!digit)
            break;
        value = (value << 4) | static_cast<uint64_t>(*digit);
    }
    return value;
}

} // namespace

gfx::Color colorWithHexString(std::string_view hexString, double alpha) {
    if (!hexString.empty() && hexString.front() == '#')
        hexString.remove_prefix(1);
    // No digits gives 0, which is black; "ff477e" gives red 255 / 255 = 1, green 71 / 255 ≈ 0.28
    // and blue 126 / 255 ≈ 0.49.
    uint64_t value = scanHex(hexString).value_or(0);
    double red = static_cast<double>((value >> 16) & 0xff) / 255.0;
    double green = static_cast<double>((value >> 8) & 0xff) / 255.0;
    double blue = static_cast<double>(value & 0xff) / 255.0;
    return {red, green, blue, alpha};
}

} // namespace lumora
