#include "services/SavedItemFolder.h"

#include "foundation/Url.h"
#include "testing/TestFiles.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

using namespace lumora;
namespace fs = std::filesystem;

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

// A copy handed over from the audio screen goes into Music/Lumora; one that
// a kill cut short is cleared away at the next start, and nothing else is.
TEST(SavedItemFolder, StoresACopyAndClearsOnlyItsOwnCutShortWrites) {
    std::string music = lumora::testing::freshFolder() + "/Music";
    fs::create_directories(music);
    std::string source = music + "/../outAudio.mp3";
    lumora::testing::writeFile(source, "FORM....AIFF");
    services::SavedItemFolder folder(foundation::Url::fileUrl(music, true));

    auto copy = folder.storeCopy(foundation::Url::fileUrl(source), "aiff", "soundtrack");
    ASSERT_TRUE(copy) << copy.error().description();
    EXPECT_EQ(readAll(copy->path()), "FORM....AIFF");

    std::string cutShort = folder.url().path() + "/.Lumora-0123ABCD.partial";
    std::string someoneElses = folder.url().path() + "/.hidden";
    lumora::testing::writeFile(cutShort, "half");
    lumora::testing::writeFile(someoneElses, "theirs");
    EXPECT_EQ(folder.removeStaleWrites(), 1u);
    EXPECT_FALSE(fs::exists(cutShort));
    EXPECT_TRUE(fs::exists(someoneElses));
    EXPECT_TRUE(fs::exists(copy->path()));
}
