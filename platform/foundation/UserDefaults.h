#pragma once

#include "foundation/Url.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace lumora::foundation {

// What is stored under a key, as far as a counter needs to know.
enum class ValueKind { Absent, Integer, Other };

// Typed settings kept in a JSON file. Every write is saved at once, so a
// new instance (or the next launch) reads it back. A file that cannot be
// read, or not as settings, is set aside as "<name>.corrupt" with a log
// line and the settings start empty (with what could be salvaged).
class UserDefaults {
public:
    // The app's settings: $XDG_CONFIG_HOME/lumora/defaults.json
    // (default ~/.config/lumora/defaults.json).
    static UserDefaults& standard();
    explicit UserDefaults(Url file);
    ~UserDefaults();

    // False when absent; numbers read as true when not zero.
    bool boolForKey(const std::string& key) const;
    void setBool(const std::string& key, bool value);
    // Zero when absent or not an integer; valueKind() tells those apart.
    int64_t integerForKey(const std::string& key) const;
    void setInteger(const std::string& key, int64_t value);
    // Nothing when absent or not a string.
    std::optional<std::string> stringForKey(const std::string& key) const;
    void setString(const std::string& key, const std::string& value);
    ValueKind valueKind(const std::string& key) const;
    void removeObject(const std::string& key);

    const Url& file() const { return file_; }

    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

private:
    struct Values;

    void load();
    void save() const;

    Url file_;
    mutable std::mutex mutex_;
    std::unique_ptr<Values> values_;
    // Set when the file could neither be read nor kept aside.
    bool readOnly_ = false;
};

} // namespace lumora::foundation
