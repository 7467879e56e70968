#include "foundation/Bundle.h"

#include "foundation/LogCapture.h"
#include "testing/TestSandbox.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace lumora::foundation;

namespace {

class BundleTest : public ::testing::Test {
protected:
    // Members are initialised in declaration order: the sandbox first, then root inside it, then
    // the bundle over root, so reordering these lines would build the bundle on an empty path.
    lumora::testing::TestSandbox sandbox{lumora::testing::TestSandbox::Home::Inside};
    std::string root = sandbox.path() + "/resources";
    // The second argument marks the URL as a folder, which is why resourcesDirectory's path is
    // expected to end in a slash.
    Bundle bundle{Url::fileUrl(root, true)};

    void SetUp() override {
        std::filesystem::create_directories(root + "/fonts");
        for (const char* name :
             {"silence.mp3", "stkr1.png", "homebg@2x.png", "homebg@3x.png", "homebg.png",
              "model.jpg", "Close@2x.png", "fonts/Poppins-Bold.ttf"})
            touch(root + "/" + name);
        // Placed one level above the root, so it is found only if "../secret" escapes the folder.
        touch(sandbox.path() + "/secret.mp3");
        // A directory carrying a resource's name and type, so a lookup must match regular files
        // only.
        std::filesystem::create_directories(root + "/folder.mp3");
    }

    static void touch(const std::string& path) { std::ofstream(path) << "x"; }
};

} // namespace

TEST_F(BundleTest, FindsFilesByNameAndType) {
    auto silence = bundle.url("silence", "mp3");
    ASSERT_TRUE(silence);
    EXPECT_EQ(silence->path(), root + "/silence.mp3");
    EXPECT_TRUE(silence->isFileUrl());
    // An empty type means the name already carries its extension.
    EXPECT_TRUE(bundle.url("silence.mp3", ""));
    EXPECT_FALSE(bundle.url("silence", "wav"));
    // Lookups are case sensitive: "Silence" misses even though silence.mp3 exists.
    EXPECT_FALSE(bundle.url("Silence", "mp3"));
    EXPECT_FALSE(bundle.url("folder", "mp3"));
    EXPECT_EQ(bundle.resourcesDirectory().path(), root + "/");
}

TEST_F(BundleTest, RefusesNamesThatCouldLeaveTheFolder) {
    for (const auto& [name, type] :
         std::vector<std::pair<std::string, std::string>>{{"../secret", "mp3"},
                                                          {"..", "mp3"},
                                                          {"fonts/Poppins-Bold", "ttf"},
                                                          {"/etc/passwd", ""},
                                                          {"silence", "/mp3"},
                                                          {"silence", "../mp3"},
                                                          {"", "mp3"},
                                                          {std::string("silence\0x", 9), "mp3"}}) {
        LogCapture capture;
        EXPECT_FALSE(bundle.url(name, type)) << name << "." << type;
        // Every refusal must also be logged with the word "Refused", so a refused lookup can be
        // told from a plain miss.
        EXPECT_NE(capture.text().find("Refused"), std::string::npos);
    }
    // Refused although the path would lead back into the root: the bundle refuses any name with a
    // parent step instead of resolving where it leads.
    EXPECT_FALSE(bundle.imageFile("../resources/stkr1"));
}

TEST_F(BundleTest, PicturesPreferTheLargestScale) {
    struct Case {
        std::string name;
        std::string file;
        double scale;
    };
    for (const auto& [name, file, scale] :
         std::vector<Case>{{"homebg", "homebg@3x.png", 3.0},
                           {"Close", "Close@2x.png", 2.0},
                           {"stkr1", "stkr1.png", 1.0},
                           {"model", "model.jpg", 1.0},
                           {"homebg@2x.png", "homebg@2x.png", 2.0},
                           {"stkr1.png", "stkr1.png", 1.0}}) {
        // A bare name picks @3x over @2x over no suffix; a name given with its extension returns
        // that very file, with the scale read from its own suffix.
        auto found = bundle.imageFile(name);
        ASSERT_TRUE(found) << name;
        EXPECT_EQ(found->url.lastPathComponent(), file);
        EXPECT_EQ(found->scale, scale) << name;
    }
    EXPECT_FALSE(bundle.imageFile("stkr99"));
    // silence exists only as an mp3, which does not count as a picture.
    EXPECT_FALSE(bundle.imageFile("silence"));
}

TEST_F(BundleTest, FontsAreFoundThroughTheirManifest) {
    // One usable entry, one whose file is missing, one whose file escapes the fonts folder, one
    // whose name is not a string, and a bare string. Bad entries must be skipped without losing
    // the good one, and fields the lookup does not use are allowed.
    std::ofstream(root + "/fonts/fonts.json") << R"([
        {"postscriptName": "Poppins-Bold", "file": "Poppins-Bold.ttf", "source": "npm", "license": "OFL-1.1"},
        {"postscriptName": "Missing-Font", "file": "Missing.ttf"},
        {"postscriptName": "Escape", "file": "../../secret.mp3"},
        {"postscriptName": 7, "file": "x"},
        "junk"
    ])";
    auto bold = bundle.fontUrl("Poppins-Bold");
    ASSERT_TRUE(bold);
    EXPECT_EQ(bold->path(), root + "/fonts/Poppins-Bold.ttf");
    EXPECT_FALSE(bundle.fontUrl("Missing-Font"));
    EXPECT_FALSE(bundle.fontUrl("Escape"));
    EXPECT_FALSE(bundle.fontUrl("Unknown"));
}

TEST_F(BundleTest, AMissingFontManifestFindsNoFonts) {
    LogCapture capture;
    EXPECT_FALSE(bundle.fontUrl("Poppins-Bold"));
    // Without fonts.json every font lookup misses, and the missing list is logged with the words
    // "font list".
    EXPECT_NE(capture.text().find("font list"), std::string::npos);
}

TEST(Bundle, MainBundleUsesTheConfiguredResourcesFolder) {
    const char* configured = std::getenv("LUMORA_RESOURCES");
    if (!configured)
        GTEST_SKIP() << "LUMORA_RESOURCES is set by the test runner";
    // Bundle::main takes its folder from LUMORA_RESOURCES, the same way the engine tests set it,
    // and must equal the configured path as a folder URL.
    EXPECT_EQ(Bundle::main().resourcesDirectory(), Url::fileUrl(configured, true));
}
