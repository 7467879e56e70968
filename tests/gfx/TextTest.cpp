/*
 * Tests fonts and text: name lookup, line counting and measuring in TextLayout, the point size
 * that fits text into a width or a box, and what GraphicsContext::drawText puts into an image. The
 * drawing tests render into an image context, find the text's pixels with inkOf, and compare their
 * position and count with TextLayout's measurements. Two tests read a fonts.json manifest. One
 * writes a temporary manifest and reads it in a child process; the other reads the manifest built
 * into the app's resources and checks each font it loads.
 */
#include "foundation/Bundle.h"
#include "gfx/Font.h"
#include "gfx/FontRegistry.h"
#include "gfx/GraphicsContext.h"
#include "gfx/TextLayout.h"
#include "testing/TestPictures.h"
#include "testing/TestSandbox.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace lumora;
using namespace lumora::gfx;
using namespace lumora::testing;

namespace {

const char* kSentence = "The quick brown fox jumps over the lazy dog again and again";

// Holds the count of matching pixels and their bounding box. The bounds start beyond any real
// coordinate, so the first match sets all four; with a count of 0, minX stays above maxX.
struct Ink {
    int count = 0;
    int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
};

// Pixels close to colour, and their bounding box.
Ink inkOf(const Image& image, Rgba8 color, int tolerance = 40) {
    Ink ink;
    for (int y = 0; y < image.pixelHeight(); ++y)
        for (int x = 0; x < image.pixelWidth(); ++x)
            if (distance(image.pixel(x, y), color) <= tolerance) {
                ++ink.count;
                ink.minX = std::min(ink.minX, x);
                ink.maxX = std::max(ink.maxX, x);
                ink.minY = std::min(ink.minY, y);
                ink.maxY = std::max(ink.maxY, y);
            }
    return ink;
}

} // namespace

TEST(Font, NamesResolveOrAreRefused) {
    EXPECT_FALSE(Font::named("NoSuchFont-Regular", 12));
    EXPECT_FALSE(Font::named("", 12));
    // Unknown names, an empty name and a zero point size are all refused.
    EXPECT_FALSE(Font::named("DejaVuSans", 0));
    auto bold = Font::named("DejaVuSans-Bold", 30);
    ASSERT_TRUE(bold);
    EXPECT_EQ(bold->name(), "DejaVuSans-Bold");
    EXPECT_EQ(bold->pointSize(), 30);
    EXPECT_EQ(bold->face().weight, 700);
    EXPECT_EQ(bold->withSize(14).pointSize(), 14);
    EXPECT_EQ(bold->withSize(14).name(), "DejaVuSans-Bold");
    Font system = Font::system(17);
    EXPECT_EQ(system.name(), "DejaVuSans");
    EXPECT_EQ(system.face().family, "DejaVu Sans");
}

TEST(TextLayout, NarrowerBoxesTakeMoreLinesAndMoreHeight) {
    Font font = Font::system(20);
    TextStyle style;
    style.font = font;
    // Width 0 measures on a single line; 20-point text must be taller than 20 points and shorter
    // than 30.
    double oneLine = TextLayout::measure("Hg", font, 0).height;
    EXPECT_GT(oneLine, 20);
    EXPECT_LT(oneLine, 30);
    int previousLines = 0;
    double previousHeight = 0;
    // Widths shrink at each step, so the line count must never drop. Height must equal lines times
    // one line's height within half a point, and any added line must add height.
    for (double width : {2000.0, 300.0, 150.0, 80.0}) {
        SCOPED_TRACE(width);
        Size size = TextLayout::measure(kSentence, style, width);
        int lines = TextLayout::lineCount(kSentence, style, width);
        EXPECT_LE(size.width, width);
        EXPECT_NEAR(size.height, lines * oneLine, 0.5);
        EXPECT_GE(lines, previousLines);
        if (lines > previousLines) {
            EXPECT_GT(size.height, previousHeight);
        }
        previousLines = lines;
        previousHeight = size.height;
    }
    EXPECT_EQ(TextLayout::lineCount(kSentence, style, 2000), 1);
    // At 80 points wide, the sentence needs at least five lines.
    EXPECT_GE(previousLines, 5);
}

TEST(TextLayout, EmptyTextAndLineLimits) {
    Font font = Font::system(20);
    EXPECT_EQ(TextLayout::measure("", font, 100), (Size{0, 0}));
    TextStyle style;
    style.font = font;
    EXPECT_EQ(TextLayout::lineCount("", style, 100), 0);
    for (LineBreakMode mode : {LineBreakMode::WordWrap, LineBreakMode::TruncateTail}) {
        style.lineBreak = mode;
        // A limit of two lines caps both the count and the measured height at two lines in either
        // break mode, even though the text would need more lines at 100 points.
        style.numberOfLines = 2;
        EXPECT_EQ(TextLayout::lineCount(kSentence, style, 100), 2);
        EXPECT_NEAR(TextLayout::measure(kSentence, style, 100).height,
                    2 * TextLayout::measure("Hg", font, 0).height, 0.5);
    }
}

TEST(TextLayout, FittingPointSizeShrinksOneLineToTheWidth) {
    Font font = Font::system(50);
    const char* text = "Shrink me to fit";
    double natural = TextLayout::measure(text, font, 0, 1).width;
    struct Case {
        double width, minimumScale;
        double low, high; // expected point size range
    } cases[] = {
        {natural * 2, 0.5, 50, 50},     // already fits
        {natural / 2, 0.1, 23.5, 25.0}, // about half the size
        {natural / 2, 0.8, 40, 40},     // held at the minimum scale
    };
    // With a minimum scale of 0.8, the size cannot go below 50 * 0.8 = 40, which is where half the
    // natural width holds it. With 0.1 it shrinks to about 25, half of 50.
    for (const Case& c : cases) {
        double size = TextLayout::fittingPointSize(text, font, c.width, c.minimumScale);
        EXPECT_GE(size, c.low);
        EXPECT_LE(size, c.high);
        // This condition is true only for the 0.1 case, the one free to shrink, so only that case
        // is measured against the width.
        if (c.minimumScale < 0.5) {
            EXPECT_LE(TextLayout::measure(text, font.withSize(size), 0, 1).width, c.width);
        }
    }
}

TEST(TextLayout, FittingPointSizeForWrappedTextFitsTheBox) {
    Font font = Font::system(50);
    struct Case {
        Size box;
        int lines;
        double minimumScale;
    } cases[] = {
        {{300, 2000}, 0, 0.1}, {{300, 120}, 0, 0.1}, {{300, 400}, 2, 0.1}, {{300, 60}, 0, 0.9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box.height);
        // A line count of 0 puts no line limit on the box. A minimum scale of 0.9 on a box 60
        // points tall can hold the size at 45.
        double size = TextLayout::fittingPointSize(kSentence, font, c.box, c.lines, c.minimumScale);
        EXPECT_LE(size, 50);
        EXPECT_GE(size, 50 * c.minimumScale);
        TextStyle style;
        style.font = font.withSize(size);
        // A size at its minimum is allowed to overflow, so the fit checks run only above it; the
        // 1e-9 absorbs rounding.
        bool atMinimum = size <= 50 * c.minimumScale + 1e-9;
        if (!atMinimum) {
            EXPECT_LE(TextLayout::measure(kSentence, style, c.box.width).height, c.box.height);
            if (c.lines > 0) {
                EXPECT_LE(TextLayout::lineCount(kSentence, style, c.box.width), c.lines);
            }
            // A little larger would no longer fit.
            style.font = font.withSize(std::min(50.0, size * 1.05));
            bool largerFits =
                TextLayout::measure(kSentence, style, c.box.width).height <= c.box.height &&
                (c.lines == 0 || TextLayout::lineCount(kSentence, style, c.box.width) <= c.lines);
            EXPECT_TRUE(size == 50 || !largerFits);
        }
    }
}

TEST(TextDrawing, CenteredTextInksInsideItsMeasuredBox) {
    // Scale 2 makes the image 400 by 200 pixels, so pixel coordinates are halved to give points.
    auto ctx = GraphicsContext::imageContext({200, 100}, false, 2);
    ASSERT_TRUE(ctx);
    TextStyle style;
    style.font = Font::system(30);
    style.color = Color::white();
    style.alignment = TextAlignment::Center;
    style.centerVertically = true;
    ctx->drawText("Hello", {0, 0, 200, 100}, style);
    Ink ink = inkOf(ctx->makeImage(), kWhite);
    Size measured = TextLayout::measure("Hello", style, 200);
    ASSERT_GT(ink.count, 200);
    // The sum of the two bounds divided by 4 is their midpoint, halved. For example, ink from 150
    // to 250 pixels gives 100 points.
    double centerX = (ink.minX + ink.maxX) / 4.0; // back to points
    double centerY = (ink.minY + ink.maxY) / 4.0;
    EXPECT_NEAR(centerX, 100, 3);
    EXPECT_NEAR(centerY, 50, measured.height / 3);
    // In points, the ink may be at most one point wider than the measured width.
    EXPECT_LE((ink.maxX - ink.minX) / 2.0, measured.width + 1);
}

TEST(TextDrawing, StrokeAndShadowAddTheirPixels) {
    struct Case {
        const char* name;
        std::optional<TextStroke> stroke;
        std::optional<Shadow> shadow;
        bool fillVisible, strokeVisible, shadowVisible;
    } cases[] = {
        {"plain", std::nullopt, std::nullopt, true, false, false},
        {"fill and stroke", TextStroke{Color::rgb(0, 0, 255), 2, true}, std::nullopt, true, true,
         false},
        {"stroke only", TextStroke{Color::rgb(0, 0, 255), 2, false}, std::nullopt, false, true,
         false},
        {"shadow", std::nullopt, Shadow{Color::rgb(0, 255, 0), {0, 30}, 1}, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto ctx = GraphicsContext::imageContext({200, 100}, false, 2);
        ASSERT_TRUE(ctx);
        TextStyle style;
        style.font = Font::system(40);
        style.color = Color::rgb(255, 0, 0);
        style.stroke = c.stroke;
        style.shadow = c.shadow;
        ctx->drawText("HHH", {10, 0, 190, 50}, style);
        Image image = ctx->makeImage();
        EXPECT_EQ(inkOf(image, kRed, 10).count > 50, c.fillVisible);
        EXPECT_EQ(inkOf(image, kBlue, 10).count > 50, c.strokeVisible);
        // The green shadow gets a looser tolerance of 60 than the fill and stroke colours.
        Ink shadow = inkOf(image, Rgba8{0, 255, 0, 255}, 60);
        EXPECT_EQ(shadow.count > 50, c.shadowVisible);
        if (c.shadowVisible) {
            // The 30-point offset is 60 pixels at scale 2, and the shadow's lowest pixel must be
            // at least 40 pixels below the red fill's lowest.
            EXPECT_GE(shadow.maxY, inkOf(image, kRed, 10).maxY + 40); // 30 points down
        }
    }
}

namespace {

Image render(const char* text, const Font& font) {
    // At scale 1, the 120 by 40 point image is 120 by 40 pixels, and comparing renders of the same
    // text tells faces apart.
    auto ctx = GraphicsContext::imageContext({120, 40}, false, 1);
    TextStyle style;
    style.font = font;
    ctx->drawText(text, {0, 0, 120, 40}, style);
    return ctx->makeImage();
}

} // namespace

// The registry reads its manifest once per process, so this runs in a fresh one.
TEST(Font, ManifestNamesSelectTheirOwnFileAndBadEntriesAreRefused) {
    namespace fs = std::filesystem;
    // In the threadsafe style, the death test's child is a fresh run of the test binary, so setenv
    // and the manifest read happen only in that child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Static, so that the death test's child, which leaves through exit(),
    // removes its own copy too.
    static const lumora::testing::TestSandbox sandbox;
    auto dir = fs::path(sandbox.path());
    fs::create_directories(dir / "fonts");
    // Headline.ttf is a copy of an installed bold serif file. The manifest gives it the name
    // Headline-Bold, and adds a file that is not a font, a path that climbs out of the fonts
    // folder, and an entry whose name is a number.
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf",
                  dir / "fonts" / "Headline.ttf", fs::copy_options::overwrite_existing);
    std::ofstream(dir / "fonts" / "Broken.ttf") << "not a font";
    std::ofstream(dir / "fonts" / "fonts.json") << R"([
        {"postscriptName": "Headline-Bold", "file": "Headline.ttf", "source": "t", "license": "t"},
        {"postscriptName": "Broken-Font", "file": "Broken.ttf", "source": "t", "license": "t"},
        {"postscriptName": "Escape-Font", "file": "../../../../usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
        {"postscriptName": 7, "file": "Headline.ttf"}
    ])";
    // All checks run inside the child and fold into its exit code. The empty pattern accepts any
    // output, so only an exit code of 0 passes.
    EXPECT_EXIT(
        {
            setenv("LUMORA_RESOURCES", dir.c_str(), 1);
            auto headline = Font::named("Headline-Bold", 20);
            bool ok = headline && headline->face().family == "DejaVu Serif" &&
                      headline->face().weight == 700 && headline->name() == "Headline-Bold";
            ok = ok && !Font::named("Broken-Font", 20) && !Font::named("Escape-Font", 20);
            // Drawn with exactly that face: the same pixels as the installed
            // file under its own name, unlike the regular weight.
            ok = ok && render("Ag", *headline).rgbaPixels() ==
                           render("Ag", *Font::named("DejaVuSerif-Bold", 20)).rgbaPixels();
            ok = ok && render("Ag", *headline).rgbaPixels() !=
                           render("Ag", *Font::named("DejaVuSerif", 20)).rgbaPixels();
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

namespace {

// Reads the whole file as bytes; a file that cannot be opened reads as an empty string.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

TEST(Font, EveryAppFontThatLoadsDrawsFromItsOwnFile) {
    auto manifestPath =
        std::filesystem::path(foundation::Bundle::main().resourcesDirectory().path()) / "fonts" /
        "fonts.json";
    std::ifstream in(manifestPath);
    if (!in)
        GTEST_SKIP() << "no app fonts built at " << manifestPath;
    // Parsing without exceptions turns a malformed manifest into a value that is not an array,
    // which the assertion then reports.
    auto manifest = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(manifest.is_array());
    int loaded = 0;
    for (const auto& entry : manifest) {
        // An entry with no postscriptName gives the empty name, which Font::named refuses.
        std::string name = entry.value("postscriptName", "");
        auto font = Font::named(name, 20);
        if (!font)
            continue; // the registry has logged why
        ++loaded;
        // An installed copy of the very same file draws the same.
        std::string drawnFrom = FontRegistry::resolvedFile(*font);
        // Passes when the registry draws from the manifest's own path, or from another path
        // holding identical bytes.
        EXPECT_TRUE(drawnFrom == font->face().file ||
                    contents(drawnFrom) == contents(font->face().file))
            << name << " draws from " << drawnFrom;
    }
    // At least one manifest font must load, or the loop checked nothing.
    EXPECT_GT(loaded, 0);
}
