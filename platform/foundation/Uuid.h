#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace lumora::foundation {

// A random (version 4) UUID.
class Uuid {
public:
    static Uuid make();
    // Accepts the standard 8-4-4-4-12 hexadecimal form in either case.
    static std::optional<Uuid> parse(const std::string& text);

    // Upper-case standard form: "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
    std::string string() const;
    const std::array<uint8_t, 16>& bytes() const { return bytes_; }

    friend bool operator==(const Uuid&, const Uuid&) = default;

private:
    std::array<uint8_t, 16> bytes_{};
};

} // namespace lumora::foundation
