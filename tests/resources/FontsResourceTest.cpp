// Every font the app asks for by name is in resources/fonts, listed in the
// manifest with its source and licence, loads, and draws real glyphs.
#include <ft2build.h>
#include FT_FREETYPE_H

#include "ResourcesFolder.h"
#include "editor/TextFonts.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The interface fonts, then the fonts offered for text.
const std::vector<std::string> kFontNames = [] {
    // The two interface fonts come first. The size check below expects 66 names in all.
    std::vector<std::string> names{"Poppins-Medium", "Poppins-Bold"};
    const auto& text = lumora::textFontNames();
    names.insert(names.end(), text.begin(), text.end());
    return names;
}();

// The exact strings accepted in a manifest entry's license field; any other spelling fails.
const std::set<std::string> kFreeLicences = {"OFL-1.1", "Apache-2.0", "Bitstream-Vera"};

fs::path fontsDirectory() {
    return resourcesFolder() / "fonts";
}

struct Entry {
    std::string file, source, license;
};

// The manifest by name; a name listed twice is reported through `duplicates`.
std::map<std::string, Entry> readManifest(std::vector<std::string>& duplicates) {
    std::ifstream in(fontsDirectory() / "fonts.json");
    if (!in) {
        ADD_FAILURE() << "no fonts.json in " << fontsDirectory();
        return {};
    }
    // With exceptions off, malformed JSON yields a discarded value, which is not an array. It is
    // reported by the next check instead of aborting the run.
    const auto json = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
    if (!json.is_array()) {
        ADD_FAILURE() << "fonts.json is not a JSON array";
        return {};
    }
    std::map<std::string, Entry> entries;
    for (const auto& item : json) {
        // A missing field reads as an empty string, so two entries without postscriptName share
        // the key "" and the second is reported as a duplicate.
        const auto name = item.value("postscriptName", "");
        Entry entry{item.value("file", ""), item.value("source", ""), item.value("license", "")};
        // emplace keeps the first entry for a name; a later one with the same name only lands in
        // duplicates.
        if (!entries.emplace(name, entry).second)
            duplicates.push_back(name);
    }
    return entries;
}

// The deleters let unique_ptr release FreeType objects. Faces are locals of the test bodies and
// are freed before the fixture's library.
struct LibraryDeleter {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceDeleter {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using Library = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryDeleter>;
using Face = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceDeleter>;

Library openLibrary() {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return nullptr;
    return Library(library);
}

Face openFace(FT_Library library, const fs::path& path) {
    FT_Face face = nullptr;
    // Face index 0 opens the first face of the file.
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0)
        return nullptr;
    return Face(face);
}

// The coverage bitmaps of a sample word, one after another: what the face
// actually draws. Empty when a letter is missing from the face.
std::string renderSample(FT_Face face, int& inkedPixels) {
    inkedPixels = 0;
    std::string drawn;
    // A width of 0 makes FreeType use the 40 pixel height for both dimensions.
    if (FT_Set_Pixel_Sizes(face, 0, 40) != 0)
        return drawn;
    for (char letter : std::string("Reverse")) {
        // FT_Get_Char_Index returns 0 for a character the face lacks. The empty result then tells
        // callers that a letter is missing.
        const FT_UInt glyph = FT_Get_Char_Index(face, static_cast<FT_ULong>(letter));
        if (glyph == 0 || FT_Load_Glyph(face, glyph, FT_LOAD_RENDER) != 0)
            return {};
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            // Rows are addressed through pitch, which may exceed the width or be negative. The
            // cast to long keeps a negative pitch from turning into a huge unsigned offset.
            const unsigned char* line = bitmap.buffer + static_cast<long>(row) * bitmap.pitch;
            for (unsigned column = 0; column < bitmap.width; ++column) {
                if (line[column] != 0)
                    ++inkedPixels;
                drawn.push_back(static_cast<char>(line[column]));
            }
        }
        // The newline after each letter's bitmap separates glyphs, so different glyph splits of
        // the same bytes do not compare equal.
        drawn.push_back('\n');
    }
    return drawn;
}

class FontsResource : public ::testing::Test {
protected:
    void SetUp() override {
        manifest_ = readManifest(duplicates_);
        library_ = openLibrary();
        // Failing here in SetUp skips the test body, which would otherwise dereference a null
        // library.
        ASSERT_TRUE(library_) << "FreeType did not start";
    }
    std::vector<std::string> duplicates_;
    std::map<std::string, Entry> manifest_;
    Library library_;
};

TEST_F(FontsResource, ManifestListsEveryNameOnceWithSourceAndFreeLicence) {
    EXPECT_EQ(kFontNames.size(), 66u);
    // The streamed message is only evaluated when the expectation fails, so front() is only
    // reached when duplicates_ is non-empty.
    EXPECT_TRUE(duplicates_.empty()) << "listed twice: " << duplicates_.front();
    for (const auto& name : kFontNames) {
        SCOPED_TRACE(name);
        const auto found = manifest_.find(name);
        ASSERT_NE(found, manifest_.end()) << "missing from fonts.json";
        const Entry& entry = found->second;
        // A bare file name: the manifest never points outside the fonts folder.
        EXPECT_FALSE(entry.file.empty());
        // A bare name equals its own filename(). ".." also equals its filename, so it needs the
        // separate check below.
        EXPECT_EQ(fs::path(entry.file).filename().string(), entry.file);
        EXPECT_NE(entry.file, "..");
        EXPECT_FALSE(entry.source.empty());
        EXPECT_TRUE(kFreeLicences.count(entry.license)) << entry.license;
    }
}

TEST_F(FontsResource, EveryNamedFontLoadsAndDrawsItsLetters) {
    for (const auto& name : kFontNames) {
        SCOPED_TRACE(name);
        const auto found = manifest_.find(name);
        ASSERT_NE(found, manifest_.end());
        const fs::path path = fontsDirectory() / found->second.file;
        ASSERT_TRUE(fs::is_regular_file(path)) << path;
        const Face face = openFace(library_.get(), path);
        ASSERT_TRUE(face) << "FreeType cannot open " << path;
        // Only outline fonts are scalable; bitmap-only faces fail here.
        EXPECT_TRUE(FT_IS_SCALABLE(face.get()));
        int inked = 0;
        EXPECT_FALSE(renderSample(face.get(), inked).empty()) << "a letter is missing";
        // More than 100 non-zero coverage pixels across the whole word are required.
        EXPECT_GT(inked, 100) << "the sample word left almost no ink";
    }
}

TEST_F(FontsResource, DistinctNamesDrawDistinctly) {
    // A face that lacks a letter renders to an empty string. Two such faces therefore collide here
    // and are reported as alike.
    std::map<std::string, std::string> drawnBy; // rendered sample -> first name
    for (const auto& name : kFontNames) {
        const auto found = manifest_.find(name);
        ASSERT_NE(found, manifest_.end()) << name;
        const Face face = openFace(library_.get(), fontsDirectory() / found->second.file);
        ASSERT_TRUE(face) << name;
        int inked = 0;
        const std::string drawn = renderSample(face.get(), inked);
        // emplace fails when an identical sample is already a key, and previous then points at the
        // name that drew it first.
        const auto [previous, fresh] = drawnBy.emplace(drawn, name);
        EXPECT_TRUE(fresh) << name << " draws exactly like " << previous->second;
    }
}

TEST_F(FontsResource, UnlistedFileIsNotInTheFolder) {
    std::set<std::string> listed;
    for (const auto& [name, entry] : manifest_)
        listed.insert(entry.file);
    // Only the top level of the folder is walked. Every file there except the manifest must be
    // some entry's file.
    for (const auto& item : fs::directory_iterator(fontsDirectory())) {
        const std::string file = item.path().filename().string();
        if (file == "fonts.json")
            continue;
        EXPECT_TRUE(listed.count(file)) << file << " is shipped but not in fonts.json";
    }
}

} // namespace
