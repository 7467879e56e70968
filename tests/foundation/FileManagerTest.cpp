/*
 * Tests the shared FileManager inside a sandbox that points the home and XDG variables at folders
 * within it. The tests cover where the temporary, home and documents folders resolve, and removing
 * and moving items with errno codes in the FileManager domain. They also cover replacing a file by
 * its replacementUrl, atomic writes and reads, telling whether two paths name one file, and
 * start-up cleaning of leftover hidden write-beside files. Each test builds its files under a work
 * folder with plain streams and checks the results on disk.
 */
#include "foundation/FileManager.h"

#include "testing/TestSandbox.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

using namespace lumora::foundation;
namespace fs = std::filesystem;

namespace {

// Reads the whole file as raw bytes. A file that cannot be opened reads as an empty string.
std::string readText(const Url& url) {
    std::ifstream file(url.path(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void writeText(const Url& url, const std::string& text) {
    // Creates or truncates the file. The temporary stream flushes and closes at the end of the
    // statement, so the bytes are on disk before the next line.
    std::ofstream(url.path(), std::ios::binary) << text;
}

// Counts the direct entries, hidden ones included, so any leftover temporary file shows up in the
// count.
size_t entriesIn(const Url& folder) {
    return static_cast<size_t>(
        std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()));
}

class FileManagerTest : public ::testing::Test {
protected:
    lumora::testing::TestSandbox sandbox{lumora::testing::TestSandbox::Home::Inside};
    FileManager& files = FileManager::defaultManager();
    // Tests call this many times, so createDirectory must succeed on a folder that already exists.
    // The returned URL ends with a slash, which is why names are appended straight to its path
    // below.
    Url work() {
        Url folder = Url::fileUrl(sandbox.path() + "/work", true);
        EXPECT_TRUE(files.createDirectory(folder));
        return folder;
    }
};

} // namespace

TEST_F(FileManagerTest, FoldersFollowTheXdgVariablesAndExist) {
    Url temporary = files.temporaryDirectory();
    // The temporary folder's path ends with a slash, so a file name is appended directly. Asking
    // for it also creates the folder.
    EXPECT_EQ(temporary.path(), sandbox.path() + "/cache/lumora/tmp/");
    EXPECT_TRUE(fs::is_directory(temporary.path()));
    EXPECT_EQ((temporary.path() + "mergedVideo.mp4"),
              sandbox.path() + "/cache/lumora/tmp/mergedVideo.mp4");

    Url home = files.homeDirectory();
    // The home path has no trailing slash but documentsDirectory has one, as the two spellings of
    // newVideo.mp4 show.
    EXPECT_EQ(home.path(), sandbox.path() + "/data/lumora");
    EXPECT_EQ(home.path() + "/Documents/newVideo.mp4",
              files.documentsDirectory().path() + "newVideo.mp4");
    EXPECT_TRUE(fs::is_directory(files.documentsDirectory().path()));
    EXPECT_EQ(home.appendingPathComponent("Documents/whatsAppTmp.wai").path(),
              sandbox.path() + "/data/lumora/Documents/whatsAppTmp.wai");
}

TEST_F(FileManagerTest, RelativeOrMissingXdgVariablesFallBackToTheHomeFolder) {
    // A relative XDG_CACHE_HOME is ignored just like an unset XDG_DATA_HOME. Both fall back to the
    // usual folders under HOME.
    setenv("XDG_CACHE_HOME", "relative/cache", 1);
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(files.temporaryDirectory().path(), sandbox.path() + "/home/.cache/lumora/tmp/");
    EXPECT_EQ(files.homeDirectory().path(), sandbox.path() + "/home/.local/share/lumora");
}

TEST_F(FileManagerTest, RemovesFilesAndWholeFoldersAndReportsMissingOnes) {
    Url file = work().appendingPathComponent("a.mp4");
    writeText(file, "x");
    EXPECT_TRUE(files.fileExists(file));
    EXPECT_TRUE(files.removeItem(file));
    EXPECT_FALSE(files.fileExists(file.path()));

    // Removing something already gone fails with ENOENT, and the description names the path.
    auto missing = files.removeItem(file);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().domain, "FileManager");
    EXPECT_EQ(missing.error().code, ENOENT);
    EXPECT_NE(missing.error().description().find(file.path()), std::string::npos);

    Url folder = work().appendingPathComponent("nested/deeper", true);
    ASSERT_TRUE(files.createDirectory(folder));
    writeText(folder.appendingPathComponent("f"), "x");
    // Removing a folder takes everything under it, not just an empty folder.
    EXPECT_TRUE(files.removeItem(work().appendingPathComponent("nested")));
    EXPECT_FALSE(files.fileExists(folder));
    // An empty path never counts as existing.
    EXPECT_FALSE(files.fileExists(""));
}

TEST_F(FileManagerTest, MoveRefusesToOverwriteAndLeavesBothFiles) {
    Url from = work().appendingPathComponent("from.mp4");
    Url to = work().appendingPathComponent("to.mp4");
    writeText(from, "new");
    // The first move succeeds because nothing is at the target yet.
    EXPECT_TRUE(files.moveItem(from, to));
    EXPECT_FALSE(files.fileExists(from));
    EXPECT_EQ(readText(to), "new");

    writeText(from, "other");
    // Now that the target is taken, moveItem fails with EEXIST instead of overwriting, and neither
    // file changes.
    auto refused = files.moveItem(from, to);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, EEXIST);
    EXPECT_EQ(readText(from), "other");
    EXPECT_EQ(readText(to), "new");

    // A missing source also fails.
    EXPECT_FALSE(files.moveItem(work().appendingPathComponent("absent"),
                                work().appendingPathComponent("x")));
}

TEST_F(FileManagerTest, ReplaceGivesTheReplacementTheOriginalsName) {
    Url original = work().appendingPathComponent("outputvideo.mp4");
    writeText(original, "old frames");
    // The replacement sits in the same folder with the same extension under another name, and
    // nothing is created there yet.
    Url replacement = files.replacementUrl(original);
    EXPECT_EQ(replacement.deletingLastPathComponent(), original.deletingLastPathComponent());
    EXPECT_EQ(replacement.pathExtension(), "mp4");
    EXPECT_NE(replacement, original);
    EXPECT_FALSE(files.fileExists(replacement));

    writeText(replacement, "reversed frames");
    // The replacement takes the original's name, so afterwards the folder holds one entry.
    EXPECT_TRUE(files.replaceItem(original, replacement));
    EXPECT_EQ(readText(original), "reversed frames");
    EXPECT_FALSE(files.fileExists(replacement));
    EXPECT_EQ(entriesIn(work()), 1u);

    // An original that does not exist yet is also fine: the replacement just takes its name.
    Url fresh = work().appendingPathComponent("fresh.m4a");
    Url freshReplacement = files.replacementUrl(fresh);
    writeText(freshReplacement, "audio");
    EXPECT_TRUE(files.replaceItem(fresh, freshReplacement));
    EXPECT_EQ(readText(fresh), "audio");
}

TEST_F(FileManagerTest, ReplaceKeepsTheOriginalWhenTheReplacementIsMissing) {
    Url original = work().appendingPathComponent("outputvideo.mp4");
    writeText(original, "the only copy");
    // With no replacement on disk, the call fails with ENOENT and the original is untouched.
    auto failed = files.replaceItem(original, files.replacementUrl(original));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, ENOENT);
    EXPECT_EQ(readText(original), "the only copy");

    // A replacement that cannot take the name (a folder over a file) fails too.
    Url folder = work().appendingPathComponent("folder", true);
    ASSERT_TRUE(files.createDirectory(folder));
    writeText(folder.appendingPathComponent("inside"), "x");
    // A folder cannot take a file's name, so the call fails and the original keeps its content.
    EXPECT_FALSE(files.replaceItem(original, folder));
    EXPECT_EQ(readText(original), "the only copy");
}

TEST_F(FileManagerTest, AtomicWriteLeavesTheCompleteFileAndNothingElse) {
    Url target = work().appendingPathComponent("instagram.ig");
    std::vector<uint8_t> bytes{0xFF, 0xD8, 0x00, 0x01, 0xFF, 0xD9};
    // Binary bytes, zeros included, come back from contents unchanged.
    EXPECT_TRUE(files.writeAtomically(bytes, target));
    auto read = files.contents(target);
    ASSERT_TRUE(read);
    EXPECT_EQ(read.value(), bytes);

    // A second write replaces the first. The text overload works the same way.
    EXPECT_TRUE(files.writeAtomically(std::string_view("second"), target));
    EXPECT_EQ(readText(target), "second");
    // No temporary file is left beside the target.
    EXPECT_EQ(entriesIn(work()), 1u);
    // The file ends up with mode 0644: read and write for the owner, read only for group and
    // others.
    EXPECT_EQ(fs::status(target.path()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
}

TEST_F(FileManagerTest, AtomicWriteIntoAMissingFolderFailsWithoutLeavingAFile) {
    Url target = work().appendingPathComponent("missing/out.jpg");
    // Writing into a missing folder fails with ENOENT and creates nothing.
    auto failed = files.writeAtomically(std::string_view("x"), target);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, ENOENT);
    EXPECT_FALSE(files.fileExists(target));
    // Writing onto the work folder itself also fails. The folder stays empty afterwards, so
    // neither failure leaves a temporary file behind.
    EXPECT_FALSE(files.writeAtomically(std::string_view("x"), work()));
    EXPECT_EQ(entriesIn(work()), 0u);
}

TEST_F(FileManagerTest, ReadingAMissingFileIsAnError) {
    auto read = files.contents(work().appendingPathComponent("none"));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().domain, "FileManager");
}

TEST_F(FileManagerTest, StartUpCleaningRemovesOnlyOurStaleWriteBesideFiles) {
    struct Case {
        std::string name;
        bool removed;
    };
    // Each case pairs a name with whether cleaning should remove it. Only the exact forms of the
    // hidden names the manager makes for writes in progress count. Near misses stay: lowercase
    // hex, seven digits, no leading dot, an extra trailing part.
    const std::vector<Case> cases = {
        {".newVideo-0123ABCD.mp4", true},     // an export killed before its rename
        {".mergedVideo-DEADBEEF.mp4", true},  // the same, for the merge
        {".outAudio-89ABCDEF.mp3", true},     //
        {".defaults.json.a1B2c3", true},      // an atomic write killed before its rename
        {".newVideo-0123ABCD", true},         // beside a name without an extension
        {".report.txt.ab!12c", false},        // not a suffix we make
        {"newVideo.mp4", false},              // finished files
        {".newVideo-0123abcd.mp4", false},    // not a name we make
        {".newVideo-0123ABC.mp4", false},     //
        {"newVideo-0123ABCD.mp4", false},     // not hidden
        {".hidden", false},                   // anyone's
        {".notes.backup", false},             //
        {".config-0123ABCD.mp4.keep", false}, //
    };
    for (const auto& c : cases)
        writeText(work().appendingPathComponent(c.name), "partial");
    // A folder of a matching name is nobody's write.
    ASSERT_TRUE(files.createDirectory(work().appendingPathComponent(".album-0123ABCD", true)));

    const auto ours =
        std::count_if(cases.begin(), cases.end(), [](const Case& c) { return c.removed; });
    // The return value counts removed files only, five here.
    EXPECT_EQ(files.removeStaleWriteBesideFiles(work()), size_t(ours));

    for (const auto& c : cases)
        EXPECT_EQ(files.fileExists(work().appendingPathComponent(c.name)), !c.removed) << c.name;
    EXPECT_TRUE(files.fileExists(work().appendingPathComponent(".album-0123ABCD")));
}

TEST_F(FileManagerTest, SameFileHoweverItIsNamed) {
    Url folder = work();
    Url file = folder.appendingPathComponent("clip.mp4");
    writeText(file, "picture");
    Url other = folder.appendingPathComponent("other.mp4");
    writeText(other, "picture");
    fs::create_symlink(file.path(), folder.path() + "link.mp4");
    fs::create_hard_link(file.path(), folder.path() + "second-name.mp4");
    ASSERT_TRUE(files.createDirectory(folder.appendingPathComponent("inner", true)));
    struct Case {
        std::string path;
        bool same;
    };
    // A symlink, a path through .. or ., and a hard link all name the same file. An equal copy and
    // a missing path do not.
    const std::vector<Case> cases = {
        {file.path(), true},
        {folder.path() + "link.mp4", true},          // through a link
        {folder.path() + "inner/../clip.mp4", true}, // spelled another way
        {folder.path() + "./clip.mp4", true},        //
        {folder.path() + "second-name.mp4", true},   // another name of the same file
        {other.path(), false},                       // equal bytes, another file
        {folder.path() + "missing.mp4", false},      // nothing there
    };
    for (const auto& c : cases)
        EXPECT_EQ(files.isSameFile(Url::fileUrl(c.path), file), c.same) << c.path;
    // Where nothing is there yet, the names are compared.
    EXPECT_TRUE(files.isSameFile(folder.appendingPathComponent("missing.mp4"),
                                 Url::fileUrl(folder.path() + "inner/../missing.mp4")));
    // Two different missing names do not match.
    EXPECT_FALSE(files.isSameFile(folder.appendingPathComponent("missing.mp4"),
                                  folder.appendingPathComponent("absent.mp4")));
}

TEST_F(FileManagerTest, StartUpCleaningNeverFollowsALink) {
    Url folder = work();
    Url outside = Url::fileUrl(sandbox.path() + "/outside", true);
    ASSERT_TRUE(files.createDirectory(outside));
    writeText(outside.appendingPathComponent(".clip-0123ABCD.mp4"), "someone else's");
    // A link named as ours, to a file that is not.
    fs::create_symlink(outside.path() + ".clip-0123ABCD.mp4", folder.path() + ".x-0123ABCD.mp4");
    // A folder that is a link leads elsewhere: nothing there is ours.
    fs::create_directory_symlink(outside.path(), folder.path() + "linked");

    // A symlink whose own name matches is skipped: the link and its target both stay, and nothing
    // is counted.
    EXPECT_EQ(files.removeStaleWriteBesideFiles(folder), 0u);
    // Cleaning a folder reached through a link removes nothing there, not even a file with a
    // matching name.
    EXPECT_EQ(files.removeStaleWriteBesideFiles(folder.appendingPathComponent("linked", true)), 0u);
    EXPECT_TRUE(fs::is_symlink(folder.path() + ".x-0123ABCD.mp4"));
    EXPECT_EQ(readText(outside.appendingPathComponent(".clip-0123ABCD.mp4")), "someone else's");
}

TEST_F(FileManagerTest, StartUpCleaningLeavesAFileStillBeingWritten) {
    Url file = work().appendingPathComponent(".newVideo-0123ABCD.mp4");
    writeText(file, "being written");
    int fd = ::open(file.path().c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // An exclusive flock held on another descriptor marks the file as still being written, so
    // cleaning leaves it.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_EQ(files.removeStaleWriteBesideFiles(work()), 0u);
    EXPECT_TRUE(files.fileExists(file));
    ::close(fd); // as when its writer is killed
    // Once the lock is gone, the same file counts as stale and is removed.
    EXPECT_EQ(files.removeStaleWriteBesideFiles(work()), 1u);
    EXPECT_FALSE(files.fileExists(file));
}

TEST_F(FileManagerTest, CleaningBesideOneFileTakesOnlyWhatWasWrittenForIt) {
    struct Case {
        std::string name;
        bool removed;
    };
    // Given a file name, cleaning removes only leftovers made for that name. These are its hidden
    // dash-suffixed copies with the same extension, copies made beside such a copy, and its
    // atomic-write temporary.
    const std::vector<Case> cases = {
        {".final-0123ABCD.mp4", true},           // written beside final.mp4
        {"..final-0123ABCD-89ABCDEF.mp4", true}, // beside a file written beside it
        {".final.mp4.a1B2c3", true},             // an atomic write of it
        {"final.mp4", false},                    // the file itself
        {".other-0123ABCD.mp4", false},          // written for another file
        {".final-0123ABCD.mov", false},          //
        {".final-0123abcd.mp4", false},          // not a name we make
    };
    for (const auto& c : cases)
        writeText(work().appendingPathComponent(c.name), "partial");
    // Three of the seven cases match final.mp4.
    EXPECT_EQ(files.removeStaleWriteBesideFiles(work(), "final.mp4"), 3u);
    for (const auto& c : cases)
        EXPECT_EQ(files.fileExists(work().appendingPathComponent(c.name)), !c.removed) << c.name;
}
