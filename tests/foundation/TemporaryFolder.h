/*
 * Creates a unique folder under the system temp directory for one test and points HOME and the
 * three XDG folders at subfolders of it, remembering each variable's earlier value. The destructor
 * puts every variable back, or unsets it if it had none, and then deletes the folder. Construction
 * and destruction therefore have to bracket the test.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A fresh folder for one test, with HOME and the XDG folders pointed inside
// it so nothing touches the real home; removed afterwards.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "lumora-test-XXXXXX").string();
        // mkdtemp replaces the six X's in place, which is why the pattern is a mutable string and
        // not a literal.
        path_ = mkdtemp(pattern.data());
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            const char* old = std::getenv(name);
            // nullopt records a variable that was unset, so the destructor can unset it rather
            // than set it to an empty value.
            saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        }
        setenv("HOME", (path_ + "/home").c_str(), 1);
        setenv("XDG_DATA_HOME", (path_ + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (path_ + "/config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (path_ + "/cache").c_str(), 1);
    }
    ~TemporaryFolder() {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        std::error_code ignored;
        // The error_code overload reports failure instead of throwing, so a folder that cannot be
        // fully removed never throws from the destructor.
        std::filesystem::remove_all(path_, ignored);
    }
    // Copies are refused because two copies would each restore the variables and remove the same
    // folder.
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};
