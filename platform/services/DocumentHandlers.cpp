/*
 * Finds which desktop applications can open a document type, and launches one with a file.
 * handlers maps the type to a MIME type, asks gio for the applications registered for it, keeps
 * the desktop-file ids from its output, looks each up in the XDG application folders and reads its
 * display name from there. open then passes the chosen desktop file and the document to gio
 * launch. The process runner is the only shared state, read under the mutex on each call.
 */
#include "services/DocumentHandlers.h"

#include "foundation/Log.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace lumora::services {

namespace {

// Seconds gio mime is given before the lookup gives up with an empty list.
constexpr double lookupTimeout = 5;

struct TypeEntry {
    const char* documentType;
    const char* mimeType;
};

// No desktop application claims the vendors' own hand-over types; what
// they carry is a JPEG picture, so the applications for JPEG are offered.
constexpr std::array<TypeEntry, 4> knownTypes{{
    {"com.instagram.photo", "image/jpeg"},
    {"net.whatsapp.image", "image/jpeg"},
    {"public.jpeg", "image/jpeg"},
    {"public.png", "image/png"},
}};

// gio lists each application on a line of its own, indented, under
// headings whose wording depends on the language.
std::vector<std::string> listedIdentifiers(const std::string& output) {
    std::vector<std::string> identifiers;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        // Headings start at the margin, so only indented lines can name an application.
        if (line.empty() || (line.front() != '\t' && line.front() != ' '))
            continue;
        auto first = line.find_first_not_of(" \t");
        // A trailing carriage return is trimmed too: "\t org.gnome.eog.desktop\r" gives
        // "org.gnome.eog.desktop".
        auto last = line.find_last_not_of(" \t\r");
        if (first == std::string::npos)
            continue;
        std::string identifier = line.substr(first, last - first + 1);
        // An id listed under two headings is kept once, at its first place, so the desktop's order
        // holds.
        if (identifier.ends_with(".desktop") &&
            std::find(identifiers.begin(), identifiers.end(), identifier) == identifiers.end())
            identifiers.push_back(identifier);
    }
    return identifiers;
}

std::vector<std::filesystem::path> applicationFolders() {
    // The user's own folder comes first, so its desktop files shadow the system's; XDG_DATA_DIRS
    // falls back to the usual two system folders when unset or empty.
    std::vector<std::filesystem::path> folders;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (dataHome && *dataHome)
        folders.emplace_back(std::filesystem::path(dataHome) / "applications");
    else if (home && *home)
        folders.emplace_back(std::filesystem::path(home) / ".local/share/applications");
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::string dirs = dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share";
    std::istringstream parts(dirs);
    std::string part;
    while (std::getline(parts, part, ':'))
        if (!part.empty())
            folders.emplace_back(std::filesystem::path(part) / "applications");
    return folders;
}

// The desktop-file id "a-b.desktop" may also live as "a/b.desktop".
std::optional<std::filesystem::path> findDesktopFile(const std::string& identifier) {
    // An id with a slash or a leading dot could reach outside the application folders, so none is
    // looked for.
    if (identifier.find('/') != std::string::npos || identifier.starts_with("."))
        return std::nullopt;
    std::string nested = identifier;
    // Every dash becomes a slash, so "org-gnome-eog.desktop" is also tried as
    // "org/gnome/eog.desktop".
    std::replace(nested.begin(), nested.end(), '-', '/');
    // The first folder, and within it the plain form before the nested one, that holds a regular
    // file wins.
    for (const auto& folder : applicationFolders()) {
        for (const std::string& name : {identifier, nested}) {
            std::error_code ignored;
            auto candidate = folder / name;
            if (std::filesystem::is_regular_file(candidate, ignored))
                return candidate;
        }
    }
    return std::nullopt;
}

// The plain Name of the [Desktop Entry] group.
std::string applicationName(const std::filesystem::path& desktopFile, const std::string& fallback) {
    std::ifstream file(desktopFile);
    std::string line;
    bool inEntry = false;
    while (std::getline(file, line)) {
        if (!line.empty() && line.front() == '[') {
            // Any other group header ends the entry group, so a Name in an action group is not
            // taken.
            inEntry = line.starts_with("[Desktop Entry]");
            continue;
        }
        // Localised lines such as "Name[de]=" do not match, so the untranslated name is returned;
        // the id serves when there is no Name line or the file cannot be read.
        if (inEntry && line.starts_with("Name="))
            return line.substr(5);
    }
    return fallback;
}

bool isAbsoluteFile(const foundation::Url& url) {
    return url.isFileUrl() && !url.path().empty() && url.path().front() == '/';
}

} // namespace

DocumentHandlers& DocumentHandlers::shared() {
    static DocumentHandlers handlers;
    return handlers;
}

DocumentHandlers::DocumentHandlers(std::shared_ptr<ProcessRunner> runner)
    : runner_(std::move(runner)) {}

void DocumentHandlers::setProcessRunner(std::shared_ptr<ProcessRunner> runner) {
    std::lock_guard lock(mutex_);
    runner_ = std::move(runner);
}

std::shared_ptr<ProcessRunner> DocumentHandlers::runner() const {
    std::lock_guard lock(mutex_);
    return runner_;
}

std::string DocumentHandlers::mimeTypeForDocumentType(const std::string& documentType) {
    // Known hand-over types come first: "net.whatsapp.image" gives "image/jpeg".
    for (const TypeEntry& entry : knownTypes)
        if (documentType == entry.documentType)
            return entry.mimeType;
    auto slash = documentType.find('/');
    // Otherwise the string passes only with text on both sides of a slash, no leading dash that
    // gio would read as an option, and no blanks: "image/webp" passes, while "image/" and
    // "public.gif" give empty.
    bool isMime = slash != std::string::npos && slash > 0 && slash + 1 < documentType.size() &&
                  documentType.front() != '-' &&
                  documentType.find_first_of(" \t\n") == std::string::npos;
    return isMime ? documentType : std::string();
}

std::vector<DocumentHandler> DocumentHandlers::handlers(const std::string& documentType) {
    std::string mimeType = mimeTypeForDocumentType(documentType);
    auto asker = runner();
    // An empty MIME type or a missing runner gives no handlers without starting gio.
    if (mimeType.empty() || !asker)
        return {};
    auto answer = asker->output({"gio", "mime", mimeType}, lookupTimeout);
    if (!answer)
        return {};
    std::vector<DocumentHandler> found;
    for (const std::string& identifier : listedIdentifiers(*answer)) {
        auto file = findDesktopFile(identifier);
        if (!file)
            continue;
        found.push_back({identifier, applicationName(*file, identifier),
                         foundation::Url::fileUrl(file->string())});
    }
    return found;
}

bool DocumentHandlers::open(const foundation::Url& file, const DocumentHandler& handler) {
    // Both the document and the desktop file must be absolute file paths before gio sees them.
    bool absolute = isAbsoluteFile(file) && isAbsoluteFile(handler.desktopFile);
    if (!absolute) {
        foundation::log("DocumentHandlers: only files can be handed to " + handler.name);
        return false;
    }
    auto starter = runner();
    if (!starter || !starter->start({"gio", "launch", handler.desktopFile.path(), file.path()})) {
        foundation::log("DocumentHandlers: " + handler.name + " could not be started");
        return false;
    }
    return true;
}

} // namespace lumora::services
