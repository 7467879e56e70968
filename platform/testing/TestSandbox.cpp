/*
 * Makes one temporary folder per sandbox and can redirect HOME, the XDG folders and TMPDIR into
 * it. On destruction it restores those variables and deletes the folder. program() keeps one
 * sandbox for the whole test program.
 */
#include "testing/TestSandbox.h"

#include <cstdlib>
#include <filesystem>

namespace lumora::testing {

namespace fs = std::filesystem;

TestSandbox::TestSandbox(Home home) {
    std::string pattern = (fs::temp_directory_path() / "lumora-test-XXXXXX").string();
    // If mkdtemp fails, path_ stays empty and the destructor removes nothing.
    if (char* made = mkdtemp(pattern.data()))
        path_ = made;
    if (home == Home::Inside)
        pointHomeInside();
}

TestSandbox::~TestSandbox() {
    // A variable that had no value before is unset again rather than set empty.
    for (const auto& [name, value] : savedEnvironment_) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    std::error_code ignored;
    if (!path_.empty())
        fs::remove_all(path_, ignored);
}

foundation::Url TestSandbox::url(const std::string& name) const {
    return foundation::Url::fileUrl(path_ + "/" + name);
}

TestSandbox& TestSandbox::program() {
    // A function-local static, made on the first call and destroyed at program exit.
    static TestSandbox sandbox(Home::Inside);
    return sandbox;
}

void TestSandbox::pointHomeInside() {
    const std::pair<const char*, const char*> places[] = {{"HOME", "home"},
                                                          {"XDG_DATA_HOME", "data"},
                                                          {"XDG_CONFIG_HOME", "config"},
                                                          {"XDG_CACHE_HOME", "cache"},
                                                          {"TMPDIR", "tmp"}};
    for (const auto& [name, folder] : places) {
        const char* old = std::getenv(name);
        // Saved before it is overwritten so the destructor can put the old value back.
        savedEnvironment_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        std::string inside = path_ + "/" + folder;
        std::error_code ignored;
        fs::create_directories(inside, ignored);
        setenv(name, inside.c_str(), 1);
    }
}

} // namespace lumora::testing
