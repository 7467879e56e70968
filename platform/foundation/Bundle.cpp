/*
 * Resolves resource names to files inside one resources folder, chosen once for main() from
 * LUMORA_RESOURCES or the folder beside the running executable. url() is the checked step that
 * imageFile() builds on: it refuses unsafe names and returns only existing regular files.
 * fontUrl() fills a name-to-file map from fonts/fonts.json on its first call, under a once flag,
 * and after that only reads it.
 */
#include "foundation/Bundle.h"

#include "foundation/FileManager.h"
#include "foundation/Log.h"

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace lumora::foundation {
namespace {

Url defaultResourcesDirectory() {
    // An empty LUMORA_RESOURCES counts as unset.
    if (const char* configured = std::getenv("LUMORA_RESOURCES"); configured && *configured)
        return Url::fileUrl(configured, true);
    std::error_code error;
    // /proc/self/exe gives the running program's path on Linux; when it cannot be read, a relative
    // "resources" folder, taken against the working directory, is used instead.
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        log("Could not find the running program: " + error.message());
        return Url::fileUrl("resources", true);
    }
    return Url::fileUrl((executable.parent_path() / "resources").string(), true);
}

// Any name containing "..", even inside a word such as "a..b", is refused, along with "/" and NUL.
bool isSafeName(const std::string& name) {
    return name.find('/') == std::string::npos && name.find("..") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// Font paths may hold folders; only absolute paths and ".." components are refused, so "sub/a.ttf"
// passes and "sub/../a.ttf" does not.
bool isSafeRelativePath(const std::string& path) {
    if (path.empty() || path.front() == '/' || path.find('\0') != std::string::npos)
        return false;
    for (const auto& part : std::filesystem::path(path))
        if (part == "..")
            return false;
    return true;
}

bool isRegularFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The scale a file name declares before its extension: "x@2x.png" is 2.
double declaredScale(const std::string& name) {
    std::string stem = name.substr(0, name.rfind('.'));
    if (endsWith(stem, "@2x"))
        return 2.0;
    if (endsWith(stem, "@3x"))
        return 3.0;
    return 1.0;
}

} // namespace

Bundle& Bundle::main() {
    static Bundle bundle(defaultResourcesDirectory());
    return bundle;
}

Bundle::Bundle(Url resourcesDirectory) : resourcesDirectory_(std::move(resourcesDirectory)) {}

std::optional<Url> Bundle::url(const std::string& name, const std::string& type) const {
    // An empty type is allowed and means no extension; an empty name is not.
    if (name.empty() || !isSafeName(name) || !isSafeName(type)) {
        log("Refused the resource name \"" + name + "\" of type \"" + type + "\"");
        return std::nullopt;
    }
    std::string file = type.empty() ? name : name + "." + type;
    Url candidate = resourcesDirectory_.appendingPathComponent(file);
    if (!isRegularFile(candidate.path()))
        return std::nullopt;
    return candidate;
}

std::optional<Bundle::ImageFile> Bundle::imageFile(const std::string& name) const {
    if (endsWith(name, ".png") || endsWith(name, ".jpg")) {
        if (auto found = url(name, ""))
            return ImageFile{*found, declaredScale(name)};
        return std::nullopt;
    }
    const std::pair<const char*, const char*> candidates[] = {
        {"@3x", "png"}, {"@2x", "png"}, {"", "png"}, {"", "jpg"}};
    for (const auto& [suffix, type] : candidates) {
        if (auto found = url(name + suffix, type))
            return ImageFile{*found, declaredScale(found->lastPathComponent())};
    }
    return std::nullopt;
}

void Bundle::loadFontManifest() const {
    Url manifest = resourcesDirectory_.appendingPathComponent("fonts/fonts.json");
    auto bytes = FileManager::defaultManager().contents(manifest);
    if (!bytes) {
        log("Could not read the font list: " + bytes.error().description());
        return;
    }
    // Parsed without exceptions: malformed JSON yields a discarded value, which fails the array
    // check below and is logged.
    auto entries =
        nlohmann::json::parse(bytes.value().begin(), bytes.value().end(), nullptr, false);
    if (!entries.is_array()) {
        log("The font list \"" + manifest.path() + "\" is not readable");
        return;
    }
    for (const auto& entry : entries) {
        if (!entry.is_object())
            continue;
        auto name = entry.find("postscriptName");
        auto file = entry.find("file");
        if (name == entry.end() || file == entry.end() || !name->is_string() || !file->is_string())
            continue;
        if (!isSafeRelativePath(file->get<std::string>())) {
            log("The font list names an unsafe file for \"" + name->get<std::string>() + "\"");
            continue;
        }
        // emplace keeps the first entry when a PostScript name appears twice.
        fontFiles_.emplace(name->get<std::string>(), file->get<std::string>());
    }
}

std::optional<Url> Bundle::fontUrl(const std::string& postscriptName) const {
    // The manifest is read at most once per Bundle, even with concurrent callers; a missing or
    // broken manifest leaves the map empty for good.
    std::call_once(fontsLoaded_, [this] { loadFontManifest(); });
    auto found = fontFiles_.find(postscriptName);
    if (found == fontFiles_.end())
        return std::nullopt;
    Url file =
        resourcesDirectory_.appendingPathComponent("fonts").appendingPathComponent(found->second);
    // The file is checked on every call, so a listed font that is missing yields nothing.
    if (!isRegularFile(file.path()))
        return std::nullopt;
    return file;
}

} // namespace lumora::foundation
