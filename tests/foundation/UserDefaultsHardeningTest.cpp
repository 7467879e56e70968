/*
 * Tests that UserDefaults copes with a settings file that is not a readable JSON object. The cases
 * are things that are not regular files, oversized files, deep nesting, truncated or trailing
 * text, and files whose permissions deny reading. Each case checks what is logged, whether the bad
 * file is moved to a .corrupt sibling, which top-level keys survive, and that the next save leaves
 * a regular file a new instance reads back. The fixture gives each test a sandboxed home and the
 * settings path inside it.
 */
#include "foundation/LogCapture.h"
#include "foundation/UserDefaults.h"
#include "testing/TestSandbox.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace lumora::foundation;
namespace fs = std::filesystem;

namespace {

class UserDefaultsHardening : public ::testing::Test {
protected:
    lumora::testing::TestSandbox sandbox{lumora::testing::TestSandbox::Home::Inside};
    Url file = Url::fileUrl(sandbox.path() + "/config/lumora/defaults.json");
    // The path a file that could not be read is expected to be moved to.
    std::string aside() const { return file.path() + ".corrupt"; }

    // Creates config/lumora up front so the tests can write or plant things at the settings path
    // directly.
    void SetUp() override { fs::create_directories(file.deletingLastPathComponent().path()); }
    void writeFile(const std::string& text) { std::ofstream(file.path()) << text; }

    // Counts captured log lines containing part; the tests use it to require that a problem is
    // logged exactly once.
    size_t linesContaining(const LogCapture& capture, const std::string& part) const {
        size_t count = 0;
        for (const auto& line : capture.lines())
            count += line.find(part) != std::string::npos;
        return count;
    }
};

// One way of putting something other than a readable file at the settings path, with a name for
// SCOPED_TRACE.
struct NotAFileCase {
    std::string name;
    std::function<void(const std::string& path)> make;
};

} // namespace

TEST_F(UserDefaultsHardening, SomethingOtherThanAFileIsSetAsideAndReadsAsEmpty) {
    // A folder, a FIFO, a symlink to an endless device and a file over two megabytes must each
    // read as empty, with the offending entry moved aside.
    const std::vector<NotAFileCase> cases = {
        {"folder", [](const std::string& path) { fs::create_directory(path); }},
        {"pipe", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
        {"endless device", [](const std::string& path) { fs::create_symlink("/dev/zero", path); }},
        {"oversized file",
         [](const std::string& path) {
             std::ofstream out(path);
             // 2 << 20 is 2,097,152 bytes of padding, enough that the test expects the file to be
             // refused even though it is valid JSON.
             out << "{\"Once\":true,\"pad\":\"" << std::string(2 << 20, 'x') << "\"}";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        // Removing both paths first keeps one case's leftovers from affecting the next.
        fs::remove_all(file.path(), ignored);
        fs::remove_all(aside(), ignored);
        c.make(file.path());
        LogCapture capture;
        {
            UserDefaults defaults(file);
            EXPECT_FALSE(defaults.boolForKey("Once"));
            EXPECT_EQ(linesContaining(capture, "is not readable and was ignored"), 1u);
            // symlink_status looks at the moved entry itself, so a moved symlink or pipe counts
            // even though it is not a regular file.
            EXPECT_TRUE(fs::exists(fs::symlink_status(aside())));
            defaults.setBool("Once", true);
        }
        // After the save the settings path holds a regular file, not the old folder, pipe or link.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file.path())));
        EXPECT_TRUE(UserDefaults(file).boolForKey("Once"));
    }
}

TEST_F(UserDefaultsHardening, DeepNestingIsRefusedAndTheKeysBeforeItAreKept) {
    // 20000 nested arrays: the test expects reading to stop at this depth while keeping the
    // complete keys read before it.
    const size_t depth = 20000;
    writeFile("{\"APP_OPENED_COUNT\":7,\"isRate\":true,\"deep\":" + std::string(depth, '[') +
              std::string(depth, ']') + "}");
    LogCapture capture;
    {
        UserDefaults defaults(file);
        EXPECT_EQ(defaults.integerForKey("APP_OPENED_COUNT"), 7);
        EXPECT_TRUE(defaults.boolForKey("isRate"));
        // Only the nested key is dropped; the whole top-level keys in front of it stay.
        EXPECT_EQ(defaults.valueKind("deep"), ValueKind::Absent);
        EXPECT_EQ(linesContaining(capture, "is not readable and was ignored"), 1u);
        defaults.setBool("Once", true);
    }
    // The original text is set aside even though some of its keys were kept, because the file as a
    // whole was refused.
    EXPECT_TRUE(fs::exists(aside()));
    // Saved compactly: a handful of keys make a line, not megabytes.
    EXPECT_LT(fs::file_size(file.path()), 100u);
    UserDefaults reread(file);
    EXPECT_EQ(reread.integerForKey("APP_OPENED_COUNT"), 7);
    EXPECT_TRUE(reread.boolForKey("Once"));
}

// Ten levels of nesting are within limits: the file reads normally, nothing is logged and nothing
// is moved aside.
TEST_F(UserDefaultsHardening, ModestNestingStillReads) {
    writeFile("{\"a\":" + std::string(10, '[') + "1" + std::string(10, ']') +
              ",\"APP_OPENED_COUNT\":3}");
    LogCapture capture;
    UserDefaults defaults(file);
    EXPECT_EQ(defaults.integerForKey("APP_OPENED_COUNT"), 3);
    EXPECT_EQ(defaults.valueKind("a"), ValueKind::Other);
    EXPECT_EQ(linesContaining(capture, "not readable"), 0u);
    EXPECT_FALSE(fs::exists(aside()));
}

TEST_F(UserDefaultsHardening, ABrokenFileKeepsTheWholeTopLevelKeysItHeld) {
    struct Case {
        std::string text;
        int64_t count;
        bool rated;
    };
    // Only top-level keys with complete values survive: isRate cut off at tr reads false, x inside
    // an unfinished object is absent, text after a complete object still counts as broken, and an
    // array or empty file holds no keys.
    const std::vector<Case> cases = {
        {"{\"APP_OPENED_COUNT\":4,\"isRate\":true,\"x\":{\"y\":", 4, true},
        {"{\"APP_OPENED_COUNT\":5,\"isRate\":tr", 5, false},
        {"{\"APP_OPENED_COUNT\":6} trailing", 6, false},
        {"[1,2,3]", 0, false},
        {"", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::error_code ignored;
        fs::remove_all(aside(), ignored);
        writeFile(c.text);
        UserDefaults defaults(file);
        EXPECT_EQ(defaults.integerForKey("APP_OPENED_COUNT"), c.count);
        EXPECT_EQ(defaults.boolForKey("isRate"), c.rated);
        EXPECT_EQ(defaults.valueKind("x"), ValueKind::Absent);
        // Every case sets the file aside, even when some of its keys were kept.
        EXPECT_TRUE(fs::exists(aside()));
    }
}

namespace {

// Root reads any file; without these capabilities it obeys the permission
// bits as everyone else does (for anyone else this drops nothing).
bool obeyFilePermissions() {
    // Version 3 of the capability interface uses two 32-bit data words, and pid 0 in the header
    // means the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    // Each capability picks its word by dividing its number by 32 and its bit by the remainder;
    // only the effective set is cleared.
    for (unsigned capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
        data[capability / 32].effective &= ~(1u << (capability % 32));
    // A failed capset returns false, and the caller then exits with code 2.
    return syscall(SYS_capset, &header, data) == 0;
}

// Reads the whole file into a string; a missing or unreadable file gives an empty string.
std::string textOf(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

// A settings file that cannot be read is kept aside like a corrupt one, or,
// when even that is impossible, left as it is: its keys are never lost to
// the next save.
TEST_F(UserDefaultsHardening, AnUnreadableFileIsKeptNotOverwritten) {
    struct Case {
        const char* name;
        bool folderWritable;
    };
    const Case cases[] = {{"kept aside", true}, {"left in place", false}};
    const std::string original = "{\"APP_OPENED_COUNT\":9,\"Once\":true}\n";
    const std::string folder = file.deletingLastPathComponent().path();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        fs::remove_all(aside(), ignored);
        writeFile(original);
        // With no permission bits the owner cannot read the file, and the child process drops its
        // capabilities so this holds even when running as root.
        fs::permissions(file.path(), fs::perms::none);
        if (!c.folderWritable)
            fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        // EXPECT_EXIT runs the block in a child process, so the dropped capabilities never affect
        // the parent's cleanup. Exit 0 means the value was set in memory, 2 that capabilities
        // could not be dropped, and 3 that the value read back wrong.
        EXPECT_EXIT(
            {
                if (!obeyFilePermissions())
                    std::_Exit(2);
                UserDefaults defaults(file);
                defaults.setInteger("APP_OPENED_COUNT", 1);
                std::_Exit(defaults.integerForKey("APP_OPENED_COUNT") == 1 ? 0 : 3);
            },
            ::testing::ExitedWithCode(0), "");
        // Folder permissions are restored before checking, so the reads below and the later
        // removal can work.
        fs::permissions(folder, fs::perms::owner_all);
        if (c.folderWritable) {
            // The aside file holds the original bytes, and the save wrote the new value to the
            // settings path.
            EXPECT_EQ(textOf(aside()), original);
            EXPECT_EQ(UserDefaults(file).integerForKey("APP_OPENED_COUNT"), 1);
        } else {
            EXPECT_FALSE(fs::exists(aside()));
            // Left in place, the original text is untouched: the save did not overwrite a file
            // whose keys it never read.
            EXPECT_EQ(textOf(file.path()), original);
        }
        // The file still has no permission bits; removing it lets the next case write a fresh one.
        fs::remove(file.path(), ignored);
    }
}
