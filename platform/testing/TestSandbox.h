#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

// Points HOME and the XDG folders at a fresh folder for the whole test
// program, before anything reads them, so no test touches the real home.
class TestSandbox {
public:
    static const std::string& path() {
        static TestSandbox sandbox;
        return sandbox.path_;
    }

private:
    TestSandbox() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "lumora-test-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
        for (const char* name : {"home", "data", "config", "cache"})
            std::filesystem::create_directories(path_ + "/" + name);
        setenv("HOME", (path_ + "/home").c_str(), 1);
        setenv("XDG_DATA_HOME", (path_ + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (path_ + "/config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (path_ + "/cache").c_str(), 1);
    }
    ~TestSandbox() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    std::string path_;
};

// Set up while the program starts, before any test body runs.
inline const bool testSandboxReady = !TestSandbox::path().empty();
