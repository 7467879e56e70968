#include "foundation/UserDefaults.h"

#include "foundation/FileManager.h"
#include "foundation/Log.h"

#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>

namespace lumora::foundation {

struct UserDefaults::Values {
    nlohmann::json object = nlohmann::json::object();
};

namespace {

// A whole number that fits a signed 64-bit integer; a larger one written
// by hand would otherwise wrap around.
bool isSignedInteger(const nlohmann::json& value) {
    if (value.is_number_unsigned())
        return value.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    return value.is_number_integer();
}

Url standardFile() {
    return FileManager::defaultManager().configurationDirectory().appendingPathComponent(
        "defaults.json");
}

} // namespace

UserDefaults& UserDefaults::standard() {
    static UserDefaults defaults(standardFile());
    return defaults;
}

UserDefaults::UserDefaults(Url file) : file_(std::move(file)), values_(std::make_unique<Values>()) {
    load();
}

UserDefaults::~UserDefaults() = default;

void UserDefaults::load() {
    FileManager& files = FileManager::defaultManager();
    if (!files.fileExists(file_))
        return;
    auto bytes = files.contents(file_);
    if (!bytes) {
        log("Could not read the settings file: " + bytes.error().description());
        return;
    }
    auto parsed = nlohmann::json::parse(bytes.value().begin(), bytes.value().end(), nullptr, false);
    if (parsed.is_object()) {
        values_->object = std::move(parsed);
        return;
    }
    // Keep the unreadable file for inspection instead of overwriting it at
    // the next write.
    Url aside = file_.appendingPathExtension("corrupt");
    std::remove(aside.path().c_str());
    auto keptAside = files.moveItem(file_, aside);
    log("The settings file \"" + file_.path() + "\" is not readable and was ignored" +
        (keptAside ? "; kept as \"" + aside.path() + "\"" : std::string()));
}

void UserDefaults::save() const {
    FileManager& files = FileManager::defaultManager();
    if (auto folder = files.createDirectory(file_.deletingLastPathComponent()); !folder) {
        log("Could not save the settings: " + folder.error().description());
        return;
    }
    std::string text =
        values_->object.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    if (auto written = files.writeAtomically(std::string_view(text), file_); !written)
        log("Could not save the settings: " + written.error().description());
}

bool UserDefaults::boolForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto found = values_->object.find(key);
    if (found == values_->object.end())
        return false;
    if (found->is_boolean())
        return found->get<bool>();
    if (found->is_number())
        return found->get<double>() != 0.0;
    return false;
}

void UserDefaults::setBool(const std::string& key, bool value) {
    std::lock_guard lock(mutex_);
    values_->object[key] = value;
    save();
}

int64_t UserDefaults::integerForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto found = values_->object.find(key);
    if (found == values_->object.end() || !isSignedInteger(*found))
        return 0;
    return found->get<int64_t>();
}

void UserDefaults::setInteger(const std::string& key, int64_t value) {
    std::lock_guard lock(mutex_);
    values_->object[key] = value;
    save();
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto found = values_->object.find(key);
    if (found == values_->object.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

void UserDefaults::setString(const std::string& key, const std::string& value) {
    std::lock_guard lock(mutex_);
    values_->object[key] = value;
    save();
}

ValueKind UserDefaults::valueKind(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto found = values_->object.find(key);
    if (found == values_->object.end())
        return ValueKind::Absent;
    return isSignedInteger(*found) ? ValueKind::Integer : ValueKind::Other;
}

void UserDefaults::removeObject(const std::string& key) {
    std::lock_guard lock(mutex_);
    if (values_->object.erase(key) > 0)
        save();
}

} // namespace lumora::foundation
