#include "foundation/FileManager.h"
#include "foundation/SystemErrorText.h"
#include "testing/TestSandbox.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace lumora::foundation;
namespace fs = std::filesystem;

TEST(SystemErrorText, SaysWhatAWriteWithoutRoomMeans) {
    struct Case {
        int code;
        std::string says;
    };
    const std::vector<Case> cases = {
        {ENOSPC, "the disk is full: "},
        {EDQUOT, "the disk quota is used up: "},
        {EFBIG, "the file is larger than the disk or the system allows: "},
        {ELOOP, "its links lead round in a loop: "},
    };
    for (const auto& c : cases) {
        std::string text = systemErrorText(c.code);
        EXPECT_EQ(text.rfind(c.says, 0), 0u) << text;
        // The system's own words follow, for whoever looks closer.
        EXPECT_NE(text.find(std::strerror(c.code)), std::string::npos) << text;
    }
    EXPECT_EQ(systemErrorText(ENOENT), std::strerror(ENOENT));
}

namespace {

// A folder on another file system than the sandbox, when there is one: a
// move there copies the bytes.
std::optional<std::string> folderOnAnotherDisk(const std::string& besides) {
    struct stat sandbox {};
    struct stat shared {};
    if (::stat(besides.c_str(), &sandbox) != 0 || ::stat("/dev/shm", &shared) != 0 ||
        sandbox.st_dev == shared.st_dev || ::access("/dev/shm", W_OK) != 0)
        return std::nullopt;
    std::string folder = "/dev/shm/lumora-test-XXXXXX";
    if (!::mkdtemp(folder.data()))
        return std::nullopt;
    return folder;
}

// Moves or replaces across file systems with a limit on the size of the
// files this process may write, as a full disk would stop it, and prints
// the error. Run in a child process: the limit stays there.
void writeBeyondTheLimit(const std::string& from, const std::string& to, bool replace) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{64 * 1024, 64 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    auto& files = FileManager::defaultManager();
    auto moved = replace ? files.replaceItem(Url::fileUrl(to), Url::fileUrl(from))
                         : files.moveItem(Url::fileUrl(from), Url::fileUrl(to));
    std::fprintf(stderr, "%s\n", moved ? "moved" : moved.error().description().c_str());
    std::exit(0);
}

} // namespace

TEST(FileErrors, AMoveToAnotherDiskThatTakesNoMoreSaysWhy) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    lumora::testing::TestSandbox sandbox;
    auto other = folderOnAnotherDisk(sandbox.path());
    if (!other)
        GTEST_SKIP() << "no second file system to move to";
    std::string from = sandbox.url("big.mp4").path();
    std::ofstream(from, std::ios::binary) << std::string(256 * 1024, 'x');
    for (bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replace" : "move");
        std::string to = *other + "/big.mp4";
        if (replace)
            std::ofstream(to, std::ios::binary) << "the older file";
        EXPECT_EXIT(writeBeyondTheLimit(from, to, replace), ::testing::ExitedWithCode(0),
                    "the file is larger than the disk or the system allows");
        // Nothing half-copied; the source and an older file as they were.
        EXPECT_EQ(fs::file_size(from), 256u * 1024);
        if (replace)
            EXPECT_EQ(fs::file_size(to), 14u);
        else
            EXPECT_FALSE(fs::exists(to));
        EXPECT_EQ(std::distance(fs::directory_iterator(*other), fs::directory_iterator()),
                  replace ? 1 : 0);
        fs::remove(to);
    }
    fs::remove_all(*other);
}
