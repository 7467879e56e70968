/*
 * Builds real music folders on disk and checks what MusicLibrary lists from them. It lists one
 * MediaItem per sound file, found in subfolders too, with a title and artist taken from tags or
 * from the file name, and a duration. A file gets an assetURL only when it can be decoded;
 * otherwise it carries a problem text. Items come out sorted by title. The default folder is asked
 * of xdg-user-dir through a RecordingRunner, falling back to the home folder.
 */
#include "services/MusicLibrary.h"

#include "testing/AudioFixtures.h"
#include "testing/MusicFolderFixture.h"
#include "testing/RecordingRunner.h"
#include "testing/TestFiles.h"

#include <filesystem>
#include <gtest/gtest.h>

using lumora::testing::freshFolder;

namespace music_fixture = lumora::testing::music_fixture;

using lumora::testing::RecordingRunner;

using namespace lumora;

namespace {

// Matches on the last path component of the file so tests don't depend on list order. Returns null
// when nothing matches, which callers check with ASSERT_TRUE before using the result.
const services::MediaItem* named(const std::vector<services::MediaItem>& items,
                                 const std::string& file) {
    for (const auto& item : items)
        if (item.file.lastPathComponent() == file)
            return &item;
    return nullptr;
}

// The fixture writes three sound files plus a picture. A tagged file keeps its tag title and
// artist. An untagged one takes its file name without the extension as its title and has an empty
// artist. An unreadable file stays listed, but with no assetURL and a non-empty problem.
TEST(MusicLibrary, ListsTheSongsOfTheFolderAndItsSubfoldersWithTheirTags) {
    std::string root = freshFolder() + "/Music";
    auto folder = music_fixture::write(root);
    ASSERT_TRUE(folder);
    services::MusicLibrary library(foundation::Url::fileUrl(root, true));
    auto items = library.items();
    ASSERT_EQ(items.size(), 3u); // the picture is no song

    const auto* tagged = named(items, "Night Drive.mp3");
    ASSERT_TRUE(tagged);
    EXPECT_EQ(tagged->title, "Night Drive");
    EXPECT_EQ(tagged->artist, "The Testers");
    EXPECT_GT(tagged->playbackDuration, 1.0);
    EXPECT_EQ(tagged->assetURL, folder->tagged);

    const auto* untagged = named(items, "tone.wav");
    ASSERT_TRUE(untagged);
    EXPECT_EQ(untagged->title, "tone");
    EXPECT_EQ(untagged->artist, "");
    EXPECT_NEAR(untagged->playbackDuration, music_fixture::toneSeconds, 0.05);
    EXPECT_TRUE(untagged->problem.empty());

    const auto* broken = named(items, "broken.flac");
    ASSERT_TRUE(broken);
    EXPECT_FALSE(broken->assetURL);
    EXPECT_FALSE(broken->problem.empty());
}

// The same 1.5 second tone is written as WAV and as M4A with an upper-case extension, so
// extensions match regardless of case. The undecodable WAV still counts among the three items.
TEST(MusicLibrary, ReadsTheLengthOfEachKindOfSoundFile) {
    std::string root = freshFolder() + "/Music";
    std::filesystem::create_directories(root);
    auto tone = lumora::testing::makeTone(1, 44100, 1.5, 500);
    ASSERT_TRUE(lumora::testing::writeWav(foundation::Url::fileUrl(root + "/a.wav"), 44100, tone));
    ASSERT_TRUE(lumora::testing::writeM4a(foundation::Url::fileUrl(root + "/b.M4A"), 44100, tone));
    ASSERT_TRUE(lumora::testing::writeUndecodableWav(foundation::Url::fileUrl(root + "/c.wav"),
                                                     44100, 1.5));
    auto items = services::MusicLibrary(foundation::Url::fileUrl(root, true)).items();
    ASSERT_EQ(items.size(), 3u);
    for (const char* readable : {"a.wav", "b.M4A"}) {
        const auto* item = named(items, readable);
        ASSERT_TRUE(item) << readable;
        EXPECT_TRUE(item->assetURL) << readable;
        EXPECT_NEAR(item->playbackDuration, 1.5, 0.1) << readable;
    }
    // A sound no decoder knows is listed, but not offered.
    ASSERT_TRUE(named(items, "c.wav"));
    EXPECT_FALSE(named(items, "c.wav")->assetURL);
}

// The sort ignores case. By byte value, upper-case N would come before lower-case b, yet broken
// comes before Night Drive.
TEST(MusicLibrary, SongsAreOrderedByTitle) {
    std::string root = freshFolder() + "/Music";
    ASSERT_TRUE(music_fixture::write(root));
    auto items = services::MusicLibrary(foundation::Url::fileUrl(root, true)).items();
    std::vector<std::string> titles;
    for (const auto& item : items)
        titles.push_back(item.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"broken", "Night Drive", "tone"}));
}

// The desktop's answer loses its newline and gains a trailing slash as a folder URL. A runner with
// no answers leads to a folder under HOME that contains /Music.
TEST(MusicLibrary, MusicFolderIsTheDesktopsOrTheHomeMusicFolder) {
    auto runner = std::make_shared<RecordingRunner>();
    runner->answers[{"xdg-user-dir", "MUSIC"}] = std::string("/srv/songs\n");
    EXPECT_EQ(services::MusicLibrary(runner).folder().path(), "/srv/songs/");
    EXPECT_EQ(runner->asked.back(), (std::vector<std::string>{"xdg-user-dir", "MUSIC"}));

    auto silent = std::make_shared<RecordingRunner>();
    std::string home = std::getenv("HOME");
    auto fallback = services::MusicLibrary(silent).folder().path();
    EXPECT_EQ(fallback.substr(0, home.size()), home);
    EXPECT_NE(fallback.find("/Music"), std::string::npos);
}

// A folder that does not exist gives an empty list rather than an error.
TEST(MusicLibrary, AMissingFolderListsNothing) {
    services::MusicLibrary library(foundation::Url::fileUrl(freshFolder() + "/nowhere", true));
    EXPECT_TRUE(library.items().empty());
}

} // namespace
