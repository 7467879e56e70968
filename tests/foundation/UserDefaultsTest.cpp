/*
 * Tests basic UserDefaults behaviour: absent keys read as false, zero or nothing; values keep
 * their JSON type across instances; writing another type replaces a value, and removal forgets it.
 * It also checks that hand-written files are read by JSON type, that an unreadable file starts
 * empty and is kept aside, and where the standard file lives. Each test uses a sandbox with its
 * home inside a temporary folder and the config/lumora/defaults.json path beneath it.
 */
#include "foundation/UserDefaults.h"

#include "foundation/FileManager.h"
#include "foundation/LogCapture.h"
#include "testing/TestSandbox.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>

using namespace lumora::foundation;

namespace {

class UserDefaultsTest : public ::testing::Test {
protected:
    lumora::testing::TestSandbox sandbox{lumora::testing::TestSandbox::Home::Inside};
    Url file = Url::fileUrl(sandbox.path() + "/config/lumora/defaults.json");

    // Creates the parent folders first, because no UserDefaults has saved yet when a test writes
    // the file by hand.
    void writeFile(const std::string& text) {
        std::filesystem::create_directories(file.deletingLastPathComponent().path());
        std::ofstream(file.path()) << text;
    }
};

} // namespace

TEST_F(UserDefaultsTest, AbsentKeysReadAsFalseZeroAndNothing) {
    UserDefaults defaults(file);
    EXPECT_FALSE(defaults.boolForKey("Once"));
    EXPECT_EQ(defaults.integerForKey("APP_OPENED_COUNT"), 0);
    EXPECT_FALSE(defaults.stringForKey("name"));
    EXPECT_EQ(defaults.valueKind("APP_OPENED_COUNT"), ValueKind::Absent);
    // Reading alone never creates the file.
    EXPECT_FALSE(std::filesystem::exists(file.path()));
}

TEST_F(UserDefaultsTest, ValuesKeepTheirTypeAcrossInstances) {
    {
        // The block ends before rereading so the first instance is gone when the second one loads
        // the file.
        UserDefaults defaults(file);
        defaults.setBool("Once", true);
        defaults.setInteger("APP_OPENED_COUNT", -7);
        defaults.setInteger("big", std::numeric_limits<int64_t>::max());
        defaults.setString("APP_OPENED_COUNT_TEXT", "12");
        defaults.setInteger("zero", 0);
    }
    UserDefaults reread(file);
    EXPECT_TRUE(reread.boolForKey("Once"));
    EXPECT_EQ(reread.integerForKey("APP_OPENED_COUNT"), -7);
    EXPECT_EQ(reread.integerForKey("big"), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(reread.valueKind("APP_OPENED_COUNT"), ValueKind::Integer);
    EXPECT_EQ(reread.valueKind("zero"), ValueKind::Integer);
    // A string of digits stays a string; it is not an integer.
    EXPECT_EQ(reread.valueKind("APP_OPENED_COUNT_TEXT"), ValueKind::Other);
    EXPECT_EQ(reread.integerForKey("APP_OPENED_COUNT_TEXT"), 0);
    EXPECT_EQ(reread.stringForKey("APP_OPENED_COUNT_TEXT"), "12");
    // A bool is neither absent nor an integer, so its kind is Other.
    EXPECT_EQ(reread.valueKind("Once"), ValueKind::Other);
}

TEST_F(UserDefaultsTest, WritingAnotherTypeReplacesTheValueAndRemovalForgetsIt) {
    UserDefaults defaults(file);
    defaults.setString("APP_OPENED_COUNT", "many");
    EXPECT_EQ(defaults.valueKind("APP_OPENED_COUNT"), ValueKind::Other);
    defaults.setInteger("APP_OPENED_COUNT", 1);
    EXPECT_EQ(defaults.valueKind("APP_OPENED_COUNT"), ValueKind::Integer);
    defaults.removeObject("APP_OPENED_COUNT");
    // A fresh instance shows that the removal reached the file.
    EXPECT_EQ(UserDefaults(file).valueKind("APP_OPENED_COUNT"), ValueKind::Absent);
}

TEST_F(UserDefaultsTest, ValuesWrittenByHandAreReadByTheirJsonType) {
    // huge is 2^64 - 1, past the int64 range, so it is Other and reads as 0; max is exactly the
    // int64 limit and reads back whole. A nonzero number reads true as a bool, but a string does
    // not.
    writeFile(
        R"({"count": 3, "real": 3.5, "text": "3", "flag": false, "numberFlag": 2, "list": [1],
                 "huge": 18446744073709551615, "max": 9223372036854775807})");
    UserDefaults defaults(file);
    EXPECT_EQ(defaults.valueKind("count"), ValueKind::Integer);
    EXPECT_EQ(defaults.valueKind("real"), ValueKind::Other);
    EXPECT_EQ(defaults.integerForKey("real"), 0);
    EXPECT_EQ(defaults.valueKind("text"), ValueKind::Other);
    EXPECT_EQ(defaults.valueKind("list"), ValueKind::Other);
    EXPECT_FALSE(defaults.boolForKey("flag"));
    EXPECT_TRUE(defaults.boolForKey("numberFlag"));
    EXPECT_FALSE(defaults.boolForKey("text"));
    EXPECT_EQ(defaults.valueKind("huge"), ValueKind::Other);
    EXPECT_EQ(defaults.integerForKey("huge"), 0);
    EXPECT_EQ(defaults.integerForKey("max"), std::numeric_limits<int64_t>::max());
}

TEST_F(UserDefaultsTest, AnUnreadableFileStartsEmptyAndIsKeptAside) {
    // Truncated JSON, a top-level array, an empty file and bytes that are not JSON each count as
    // unreadable.
    for (const char* contents : {"{\"Once\": tru", "[1, 2]", "", "\xff\xfe"}) {
        writeFile(contents);
        LogCapture capture;
        UserDefaults defaults(file);
        std::string logged = capture.text();
        EXPECT_NE(logged.find("not readable"), std::string::npos) << contents;
        EXPECT_FALSE(defaults.boolForKey("Once"));
        EXPECT_EQ(defaults.valueKind("Once"), ValueKind::Absent);
        EXPECT_TRUE(std::filesystem::exists(file.path() + ".corrupt"));

        // Saving after that works, and a new instance reads the value back.
        defaults.setBool("Once", true);
        EXPECT_TRUE(UserDefaults(file).boolForKey("Once"));
    }
}

TEST_F(UserDefaultsTest, StandardDefaultsLiveInTheConfigFolder) {
    // The sandbox places the configuration folder at config/lumora/ under its path, with a
    // trailing slash.
    EXPECT_EQ(FileManager::defaultManager().configurationDirectory().path(),
              sandbox.path() + "/config/lumora/");
    EXPECT_EQ(
        UserDefaults(FileManager::defaultManager().configurationDirectory().appendingPathComponent(
                         "defaults.json"))
            .file()
            .path(),
        file.path());
}
