#include "foundation/UserDefaults.h"

#include "foundation/FileManager.h"
#include "foundation/Log.h"

#include <cerrno>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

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

// Settings are a flat table of small values; anything much larger or deeper
// is damage, and reading it whole could exhaust memory.
constexpr size_t maxFileBytes = 1 << 20;
constexpr size_t maxDepth = 32;

// Builds the settings object from parse events, refusing deep nesting. A
// value joins its parent only once it is complete, so when the text breaks
// off, the top-level keys read so far are still whole.
class SettingsReader : public nlohmann::json_sax<nlohmann::json> {
public:
    // Top-level keys read so far; the full settings when the parse succeeded.
    nlohmann::json salvaged() const {
        return !open_.empty() && open_.front().is_object() ? open_.front()
                                                           : nlohmann::json::object();
    }
    bool complete() const { return complete_; }

    bool null() override { return add(nullptr); }
    bool boolean(bool value) override { return add(value); }
    bool number_integer(number_integer_t value) override { return add(value); }
    bool number_unsigned(number_unsigned_t value) override { return add(value); }
    bool number_float(number_float_t value, const string_t&) override { return add(value); }
    bool string(string_t& value) override { return add(std::move(value)); }
    bool binary(binary_t& value) override { return add(nlohmann::json::binary(value)); }
    bool start_object(std::size_t) override { return open(nlohmann::json::object()); }
    bool key(string_t& value) override {
        keys_.back() = std::move(value);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(nlohmann::json::array()); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        complete_ = false;
        return false;
    }

private:
    bool open(nlohmann::json container) {
        if (open_.size() >= maxDepth || (open_.empty() && !container.is_object()))
            return false;
        open_.push_back(std::move(container));
        keys_.emplace_back();
        return true;
    }
    bool close() {
        nlohmann::json finished = std::move(open_.back());
        if (open_.size() == 1) {
            open_.back() = std::move(finished);
            complete_ = true;
            return true;
        }
        open_.pop_back();
        keys_.pop_back();
        return add(std::move(finished));
    }
    bool add(nlohmann::json value) {
        if (open_.empty() || complete_)
            return false;
        nlohmann::json& parent = open_.back();
        if (parent.is_object())
            parent[keys_.back()] = std::move(value);
        else
            parent.push_back(std::move(value));
        return true;
    }

    std::vector<nlohmann::json> open_;
    std::vector<std::string> keys_;
    bool complete_ = false;
};

// A folder, pipe, device or oversized file stands where the settings
// should be: as good as a corrupt file.
bool isNotSettingsFile(const Error& error) {
    return error.code == EISDIR || error.code == EINVAL || error.code == EFBIG;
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
    std::error_code ignored;
    if (!std::filesystem::exists(std::filesystem::symlink_status(file_.path(), ignored)))
        return;
    auto bytes = files.contents(file_, maxFileBytes);
    SettingsReader reader;
    bool parsed = bytes &&
                  nlohmann::json::sax_parse(bytes.value().begin(), bytes.value().end(), &reader) &&
                  reader.complete();
    values_->object = reader.salvaged();
    if (parsed)
        return;
    // Keep a file that cannot be read, or not as settings, for inspection
    // instead of overwriting it at the next write.
    std::string why = !bytes && !isNotSettingsFile(bytes.error())
                          ? " (" + bytes.error().description() + ")"
                          : std::string();
    Url aside = file_.appendingPathExtension("corrupt");
    std::filesystem::remove_all(aside.path(), ignored);
    auto keptAside = files.moveItem(file_, aside);
    // A file that could not be kept aside is still someone's settings:
    // this instance leaves it as it is.
    readOnly_ = !keptAside;
    log("The settings file \"" + file_.path() + "\" is not readable and was ignored" + why +
        (keptAside ? "; kept as \"" + aside.path() + "\""
                   : std::string("; changes are not saved")) +
        (values_->object.empty()
             ? std::string()
             : "; " + std::to_string(values_->object.size()) + " settings were recovered"));
}

void UserDefaults::save() const {
    if (readOnly_)
        return;
    FileManager& files = FileManager::defaultManager();
    if (auto folder = files.createDirectory(file_.deletingLastPathComponent()); !folder) {
        log("Could not save the settings: " + folder.error().description());
        return;
    }
    std::string text =
        values_->object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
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
