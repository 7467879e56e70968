/*
 * Makes random version 4 identifiers and converts them to and from the 36-character text form of
 * 8-4-4-4-12 hex digits.
 */
#include "foundation/Uuid.h"

#include "foundation/HexDigit.h"

#include <random>
#include <sys/random.h>

namespace lumora::foundation {
namespace {

// Reads the kernel's random source. On any failure or short fill, a per-thread generator
// overwrites all sixteen bytes.
void fillRandom(std::array<uint8_t, 16>& bytes) {
    size_t filled = 0;
    while (filled < bytes.size()) {
        ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got <= 0)
            break;
        filled += static_cast<size_t>(got);
    }
    if (filled == bytes.size())
        return;
    // getrandom is missing only on very old kernels.
    static thread_local std::mt19937_64 fallback{std::random_device{}()};
    for (auto& byte : bytes)
        byte = static_cast<uint8_t>(fallback());
}

bool isDashPosition(size_t i) {
    return i == 8 || i == 13 || i == 18 || i == 23;
}

} // namespace

Uuid Uuid::make() {
    Uuid uuid;
    fillRandom(uuid.bytes_);
    // Sets the version nibble to 4 and the top two bits of byte 8 to binary 10. A byte 6 of 0xAB
    // becomes 0x4B, and a byte 8 of 0xFF becomes 0xBF.
    uuid.bytes_[6] = static_cast<uint8_t>((uuid.bytes_[6] & 0x0f) | 0x40);
    uuid.bytes_[8] = static_cast<uint8_t>((uuid.bytes_[8] & 0x3f) | 0x80);
    return uuid;
}

std::optional<Uuid> Uuid::parse(const std::string& text) {
    if (text.size() != 36)
        return std::nullopt;
    Uuid uuid;
    size_t byte = 0;
    for (size_t i = 0; i < text.size();) {
        if (isDashPosition(i)) {
            if (text[i] != '-')
                return std::nullopt;
            ++i;
            continue;
        }
        auto high = hexDigitValue(text[i]);
        auto low = hexDigitValue(text[i + 1]);
        // A dash where the second digit of a pair should be means the dashes are misplaced, so the
        // text is refused.
        if (!high || !low || isDashPosition(i + 1))
            return std::nullopt;
        uuid.bytes_[byte++] = static_cast<uint8_t>(*high * 16 + *low);
        i += 2;
    }
    return uuid;
}

std::string Uuid::string() const {
    static const char* hex = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (size_t i = 0; i < bytes_.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 uppercase hex
        // digits.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += hex[bytes_[i] >> 4];
        text += hex[bytes_[i] & 15];
    }
    return text;
}

} // namespace lumora::foundation
