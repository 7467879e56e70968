// Checks the pictures the build put into resources/: every name the app asks
// for is there and decodes, selected icons look different from plain ones,
// stickers and backgrounds are all different pictures.
#include "ResourcesFolder.h"

#include <algorithm>
#include <cairo.h>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> listedNames() {
    std::vector<std::string> names;
    // LUMORA_PICTURES_LIST names the list file. If the file cannot be opened, getline fails at
    // once and the list is empty.
    std::ifstream in(LUMORA_PICTURES_LIST);
    for (std::string line; std::getline(in, line);) {
        // Lines are taken as they stand, without trimming. Empty lines and lines starting with '#'
        // are skipped.
        if (!line.empty() && line[0] != '#')
            names.push_back(line);
    }
    return names;
}

// Numbering starts at 1, so numbered("bg", 3) gives bg1, bg2 and bg3.
std::vector<std::string> numbered(const std::string& prefix, int count) {
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i)
        names.push_back(prefix + std::to_string(i));
    return names;
}

// Every picture the app's screens load by name.
std::vector<std::string> namesTheAppUses() {
    std::vector<std::string> names = {
        "homebg", "homebgX", "moreHome", "playShare", "pauseShare", "reverse", "reverse1", "music",
        "music1", "filters", "filters1", "sticker", "sticker1", "textIcon", "textIcon1",
        "brightness", "brightness1", "contrast", "contrast1", "saturation", "saturation1", "hue",
        "hue1", "sharpen", "sharpen1", "temp", "temp1", "vignette", "vignette1", "NONE2", "NONE",
        "model", "Close", "Rotate", "Flip", "thumbCircle", "playBtn",
        // Buttons of the scenes.
        "btnBack", "btnShare", "btnSave", "btnMoreApps", "btnReset", "btnCross", "btnDone",
        "btnAdd", "btnMerge", "btnTrim", "btnFacebook", "btnInstagram", "btnTwitter", "btnWhatsApp",
        "btnMoreShare", "homeReverse", "homePhoto", "homeMerge", "homeSticker", "homeText",
        "homeAudio"};
    // Adds the 24 backgrounds and 42 stickers after the fixed names.
    for (const auto& more : {numbered("bg", 24), numbered("stkr", 42)}) {
        names.insert(names.end(), more.begin(), more.end());
    }
    return names;
}

// Files a picture name may take, as the Bundle looks them up. The build
// writes PNG only.
std::vector<fs::path> filesFor(const std::string& name) {
    std::vector<fs::path> found;
    // A name can match up to three files; the tests require exactly one.
    for (const char* suffix : {".png", "@2x.png", "@3x.png"}) {
        fs::path file = resourcesFolder() / (name + suffix);
        if (fs::exists(file))
            found.push_back(file);
    }
    return found;
}

struct Pixels {
    int width = 0;
    int height = 0;
    // Each value holds cairo's 32-bit pixel with alpha in the top byte. at() reads y * width + x,
    // so callers keep x and y inside the picture.
    std::vector<std::uint32_t> argb; // premultiplied, row after row

    std::uint32_t at(int x, int y) const { return argb[static_cast<size_t>(y) * width + x]; }
    std::uint8_t alphaAt(int x, int y) const { return at(x, y) >> 24; }
    // The defaulted comparison checks both sizes and every pixel.
    bool operator==(const Pixels&) const = default;
};

std::optional<Pixels> decode(const fs::path& file) {
    // Cairo returns an error surface rather than null on failure, so success is judged by the
    // status check.
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create_from_png(file.c_str()), cairo_surface_destroy);
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return std::nullopt;
    // The surface is flushed before its memory is read directly.
    cairo_surface_flush(surface.get());
    Pixels pixels;
    pixels.width = cairo_image_surface_get_width(surface.get());
    pixels.height = cairo_image_surface_get_height(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    // Cairo's stride may be larger than width * 4, so rows are copied one by one into a tightly
    // packed vector.
    pixels.argb.resize(static_cast<size_t>(pixels.width) * pixels.height);
    for (int y = 0; y < pixels.height; ++y) {
        std::memcpy(&pixels.argb[static_cast<size_t>(y) * pixels.width],
                    data + static_cast<size_t>(y) * stride, pixels.width * 4);
    }
    return pixels;
}

std::optional<Pixels> picture(const std::string& name) {
    auto files = filesFor(name);
    // Zero files or several files both give nullopt, so an ambiguous name fails like a missing
    // one.
    if (files.size() != 1)
        return std::nullopt;
    return decode(files.front());
}

double differingShare(const Pixels& a, const Pixels& b) {
    size_t differing = 0;
    // The walk covers a's pixels, so b must have at least as many. Some callers compare sizes
    // first.
    for (size_t i = 0; i < a.argb.size(); ++i) {
        if (a.argb[i] != b.argb[i])
            ++differing;
    }
    return static_cast<double>(differing) / a.argb.size();
}

TEST(Pictures, ListHoldsEveryNameTheAppLoads) {
    auto listed = listedNames();
    std::set<std::string> names(listed.begin(), listed.end());
    // The set collapses repeats, so a smaller set means a repeated line.
    EXPECT_EQ(names.size(), listed.size()) << "a name is listed twice";
    for (const auto& name : namesTheAppUses()) {
        EXPECT_TRUE(names.count(name)) << name;
    }
}

TEST(Pictures, EveryListedNameResolvesToOneDecodablePicture) {
    ASSERT_TRUE(fs::is_directory(resourcesFolder())) << resourcesFolder();
    for (const auto& name : listedNames()) {
        SCOPED_TRACE(name);
        auto files = filesFor(name);
        ASSERT_EQ(files.size(), 1u) << "expected exactly one file";
        auto pixels = decode(files.front());
        ASSERT_TRUE(pixels.has_value());
        EXPECT_GT(pixels->width, 0);
        EXPECT_GT(pixels->height, 0);
        // A failed render leaves a blank or one-colour picture.
        auto [low, high] = std::minmax_element(pixels->argb.begin(), pixels->argb.end());
        EXPECT_NE(*low, *high) << "picture is one flat colour";
        EXPECT_TRUE(std::any_of(pixels->argb.begin(), pixels->argb.end(), [](std::uint32_t p) {
            return (p >> 24) == 255;
        })) << "picture has no opaque pixel";
    }
}

TEST(Pictures, InterfacePicturesAreDrawnForTheDoubleScaleScreen) {
    // Photos and full-screen backgrounds come at their own large size; all
    // other pictures are rendered at twice their point size.
    const std::set<std::string> oneX = [] {
        // Only bg1 to bg24 and model must be plain .png; every other listed name must be @2x.png.
        auto names = numbered("bg", 24);
        names.push_back("model");
        return std::set<std::string>(names.begin(), names.end());
    }();
    for (const auto& name : listedNames()) {
        auto files = filesFor(name);
        ASSERT_EQ(files.size(), 1u) << name;
        const std::string expected = name + (oneX.count(name) ? ".png" : "@2x.png");
        EXPECT_EQ(files.front().filename().string(), expected);
    }
}

TEST(Pictures, SelectedIconsDifferFromPlainOnes) {
    const std::vector<std::pair<std::string, std::string>> pairs = {{"reverse", "reverse1"},
                                                                    {"music", "music1"},
                                                                    {"filters", "filters1"},
                                                                    {"sticker", "sticker1"},
                                                                    {"textIcon", "textIcon1"},
                                                                    {"brightness", "brightness1"},
                                                                    {"contrast", "contrast1"},
                                                                    {"saturation", "saturation1"},
                                                                    {"hue", "hue1"},
                                                                    {"sharpen", "sharpen1"},
                                                                    {"temp", "temp1"},
                                                                    {"vignette", "vignette1"},
                                                                    {"playShare", "pauseShare"}};
    for (const auto& [plain, selected] : pairs) {
        SCOPED_TRACE(plain);
        auto a = picture(plain);
        auto b = picture(selected);
        ASSERT_TRUE(a && b);
        ASSERT_EQ(a->width, b->width);
        ASSERT_EQ(a->height, b->height);
        // More than 4% of pixels must differ; for a 100 by 100 icon that means over 400.
        EXPECT_GT(differingShare(*a, *b), 0.04);
    }
}

TEST(Pictures, StickersAreAllDifferentAndStandFreeOnTheVideo) {
    std::vector<Pixels> stickers;
    for (const auto& name : numbered("stkr", 42)) {
        SCOPED_TRACE(name);
        auto pixels = picture(name);
        ASSERT_TRUE(pixels.has_value());
        EXPECT_EQ(pixels->width, pixels->height);
        // No box around the artwork: the corners are see-through.
        EXPECT_EQ(pixels->alphaAt(0, 0), 0);
        EXPECT_EQ(pixels->alphaAt(pixels->width - 1, pixels->height - 1), 0);
        // Exact comparison against every earlier sticker, so a single differing pixel is enough.
        // 42 stickers give 861 comparisons.
        for (const auto& earlier : stickers) {
            EXPECT_FALSE(earlier == *pixels) << "same picture as an earlier sticker";
        }
        stickers.push_back(std::move(*pixels));
    }
}

TEST(Pictures, BackgroundsArePortraitAndAllDifferent) {
    std::vector<Pixels> backgrounds;
    for (const auto& name : numbered("bg", 24)) {
        SCOPED_TRACE(name);
        auto pixels = picture(name);
        ASSERT_TRUE(pixels.has_value());
        EXPECT_GT(pixels->height, pixels->width);
        EXPECT_GE(pixels->width, 1080) << "too small to fill a video frame";
        // The centre pixel must be fully opaque.
        EXPECT_EQ(pixels->alphaAt(pixels->width / 2, pixels->height / 2), 255);
        for (const auto& earlier : backgrounds) {
            // Each background must differ from every earlier one in more than half of the earlier
            // picture's pixels.
            EXPECT_GT(differingShare(earlier, *pixels), 0.5);
        }
        backgrounds.push_back(std::move(*pixels));
    }
}

TEST(Pictures, HomeBackgroundsFitTheirScreens) {
    struct Case {
        std::string name;
        int width;
        int height;
    };
    // Expected sizes are in pixels.
    for (const auto& c : {Case{"homebg", 750, 1334}, Case{"homebgX", 780, 1688}}) {
        auto pixels = picture(c.name);
        ASSERT_TRUE(pixels.has_value()) << c.name;
        EXPECT_EQ(pixels->width, c.width) << c.name;
        EXPECT_EQ(pixels->height, c.height) << c.name;
    }
}

TEST(Pictures, RoundControlsHaveSeeThroughCorners) {
    for (const std::string name : {"Close", "Rotate", "Flip", "thumbCircle", "playBtn", "playShare",
                                   "moreHome", "btnBack", "btnDone"}) {
        auto pixels = picture(name);
        ASSERT_TRUE(pixels.has_value()) << name;
        // A transparent top-left corner and an opaque centre are what a round control on a clear
        // ground gives.
        EXPECT_EQ(pixels->alphaAt(0, 0), 0) << name;
        EXPECT_EQ(pixels->alphaAt(pixels->width / 2, pixels->height / 2), 255) << name;
    }
}

TEST(Pictures, ModelIsARealPhoto) {
    auto pixels = picture("model");
    ASSERT_TRUE(pixels.has_value());
    EXPECT_GE(pixels->width, 256);
    EXPECT_GE(pixels->height, 256);
    std::set<std::uint32_t> colors(pixels->argb.begin(), pixels->argb.end());
    // More than 10,000 distinct pixel values are required.
    EXPECT_GT(colors.size(), 10000u);
}

TEST(Pictures, NoFilterAndNoBackgroundTilesDiffer) {
    auto none = picture("NONE");
    auto none2 = picture("NONE2");
    ASSERT_TRUE(none && none2);
    // Only widths are compared before differingShare walks none's pixels.
    ASSERT_EQ(none->width, none2->width);
    EXPECT_GT(differingShare(*none, *none2), 0.5);
}

} // namespace
