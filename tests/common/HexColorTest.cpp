#include "common/HexColor.h"

#include <gtest/gtest.h>

using lumora::colorWithHexString;

namespace {

struct Rgb {
    int red, green, blue;
};

Rgb bytesOf(const lumora::gfx::Color& color) {
    auto byte = [](double component) { return static_cast<int>(component * 255.0 + 0.5); };
    return {byte(color.red), byte(color.green), byte(color.blue)};
}

TEST(HexColor, ScansTheCodeAsTheStripsWriteIt) {
    struct Case {
        const char* text;
        Rgb rgb;
    } cases[] = {
        {"#ff477e", {255, 71, 126}},
        {"ff477e", {255, 71, 126}},
        {"4B4E6D", {0x4b, 0x4e, 0x6d}},
        {"4b4e6d", {0x4b, 0x4e, 0x6d}},
        {"3cb157", {0x3c, 0xb1, 0x57}},
        // Only one "#" is dropped; the second stops the scan before a digit.
        {"##ff0000", {0, 0, 0}},
        {"none2", {0, 0, 0}},
        {"", {0, 0, 0}},
        {"#", {0, 0, 0}},
        // More than six digits: the lowest 24 bits, also past 64 bits.
        {"12ff477e", {255, 71, 126}},
        {"ffffffff000000", {0, 0, 0}},
        {"123456789abcdef0123456", {0x12, 0x34, 0x56}},
        // Fewer digits are the low bits.
        {"ff", {0, 0, 255}},
        {"fff", {0, 0x0f, 0xff}},
        // Leading white space and a 0x prefix are read; the scan stops at
        // the first character that is no digit.
        {"  \t\nff0000", {255, 0, 0}},
        {"# 00ff00", {0, 255, 0}},
        {"0x0000ff", {0, 0, 255}},
        {"#0XABCDEF", {0xab, 0xcd, 0xef}},
        {"0x", {0, 0, 0}},
        {"0xg1", {0, 0, 0}},
        {"00ff00zz11", {0, 255, 0}},
        {"ff 00 00", {0, 0, 255}},
        {"-ff0000", {0, 0, 0}},
        {"+ff0000", {0, 0, 0}},
        {"x0ff", {0, 0, 0}},
        {"g00000", {0, 0, 0}},
    };
    for (const auto& c : cases) {
        Rgb got = bytesOf(colorWithHexString(c.text, 1));
        EXPECT_EQ(got.red, c.rgb.red) << c.text;
        EXPECT_EQ(got.green, c.rgb.green) << c.text;
        EXPECT_EQ(got.blue, c.rgb.blue) << c.text;
    }
}

TEST(HexColor, KeepsTheAlphaGivenAndDividesBy255) {
    for (double alpha : {0.0, 0.35, 1.0}) {
        auto color = colorWithHexString("#ff477e", alpha);
        EXPECT_EQ(color.alpha, alpha);
        EXPECT_EQ(color.red, 1.0);
        EXPECT_EQ(color.green, 71 / 255.0);
        EXPECT_EQ(color.blue, 126 / 255.0);
        EXPECT_EQ(colorWithHexString("none2", alpha), (lumora::gfx::Color{0, 0, 0, alpha}));
    }
}

} // namespace
