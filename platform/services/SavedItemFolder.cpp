#include "services/SavedItemFolder.h"

#include "foundation/FileManager.h"
#include "foundation/SystemErrorText.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace lumora::services {

using foundation::Error;
using foundation::Url;
namespace fs = std::filesystem;

namespace {

constexpr const char* errorDomain = "SavedItemFolder";

Error ioError(int code, const std::string& what) {
    return Error{errorDomain, code, what + ": " + foundation::systemErrorText(code)};
}

std::string timeStamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d_%H%M%S", &local);
    return text;
}

// Gives the finished file at `temporary` a fresh name in `folder`, never
// replacing a file that is there.
foundation::Result<Url> takeFreshName(const Url& temporary, const Url& folder,
                                      const std::string& extension) {
    std::string stem = std::string(SavedItemFolder::name) + "_" + timeStamp();
    for (int attempt = 0; attempt < 10000; ++attempt) {
        std::string name =
            stem + (attempt ? "_" + std::to_string(attempt + 1) : "") + "." + extension;
        Url candidate = folder.appendingPathComponent(name);
        if (renameat2(AT_FDCWD, temporary.path().c_str(), AT_FDCWD, candidate.path().c_str(),
                      RENAME_NOREPLACE) == 0)
            return candidate;
        if (errno == EEXIST)
            continue;
        if (errno != EINVAL && errno != ENOSYS)
            return ioError(errno, "Could not name the saved item");
        // A file system without no-replace renames: a hard link fails the
        // same way when the name is taken.
        if (::link(temporary.path().c_str(), candidate.path().c_str()) == 0) {
            ::unlink(temporary.path().c_str());
            return candidate;
        }
        if (errno != EEXIST)
            return ioError(errno, "Could not name the saved item");
    }
    return Error{errorDomain, EEXIST, "No free name for the saved item"};
}

} // namespace

SavedItemFolder::SavedItemFolder(const Url& parent)
    : url_(parent.appendingPathComponent(name, true)) {}

foundation::Result<Url> SavedItemFolder::store(const std::string& extension,
                                               const Writer& write) const {
    auto& files = foundation::FileManager::defaultManager();
    if (auto created = files.createDirectory(url_); !created)
        return created.error();
    // A name the file manager knows as written beside, so that a save a
    // kill cut short is found again (removeStaleWrites).
    Url temporary = files.replacementUrl(url_.appendingPathComponent("Lumora.partial"));
    if (auto written = write(temporary); !written) {
        std::remove(temporary.path().c_str());
        return written.error();
    }
    auto named = takeFreshName(temporary, url_, extension);
    if (!named)
        std::remove(temporary.path().c_str());
    return named;
}

foundation::Result<Url> SavedItemFolder::storeCopy(const Url& file, const std::string& extension,
                                                   const std::string& kind) const {
    return store(extension, [&](const Url& temporary) -> foundation::Result<void> {
        std::error_code error;
        if (!fs::is_regular_file(file.path(), error))
            return Error{errorDomain, ENOENT, "There is no " + kind + " at " + file.path()};
        // Our own copy: the standard one reports a full disk as an I/O error.
        if (auto copied = foundation::FileManager::defaultManager().copyItem(file, temporary);
            !copied)
            return ioError(copied.error().code, "Could not copy the " + kind);
        return {};
    });
}

size_t SavedItemFolder::removeStaleWrites() const {
    return foundation::FileManager::defaultManager().removeStaleWriteBesideFiles(url_);
}

} // namespace lumora::services
