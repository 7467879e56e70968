#include "foundation/FileManager.h"

#include "foundation/Log.h"
#include "foundation/SystemErrorText.h"
#include "foundation/Uuid.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <pwd.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace lumora::foundation {
namespace {

Error fileError(int code, const std::string& what, const std::string& path) {
    return Error{"FileManager", code, what + " \"" + path + "\": " + systemErrorText(code)};
}

Error fileError(const std::error_code& code, const std::string& what, const std::string& path) {
    bool system =
        code.category() == std::generic_category() || code.category() == std::system_category();
    return Error{"FileManager", code.value(),
                 what + " \"" + path +
                     "\": " + (system ? systemErrorText(code.value()) : code.message())};
}

std::string userHome() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return found->pw_dir;
    return "/tmp";
}

// An XDG base folder: the variable when it holds an absolute path,
// otherwise the fallback under the user's home.
std::string xdgFolder(const char* variable, const char* fallback) {
    if (const char* value = std::getenv(variable); value && value[0] == '/')
        return value;
    return userHome() + "/" + fallback;
}

std::string ensureFolder(const std::string& path) {
    std::error_code error;
    fs::create_directories(path, error);
    if (error)
        log("Could not create folder \"" + path + "\": " + error.message());
    return path;
}

bool exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

Result<void> writeAll(int fd, const uint8_t* data, size_t size, const std::string& path) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return fileError(errno, "Could not write", path);
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return {};
}

Result<void> writeFileAtomically(const uint8_t* data, size_t size, const Url& url) {
    const std::string& path = url.path();
    if (path.empty() || path.back() == '/')
        return Error{"FileManager", EINVAL, "Not a file path: \"" + path + "\""};
    std::string folder = url.deletingLastPathComponent().path();
    std::string pattern =
        (folder.empty() ? std::string("./") : folder) + "." + url.lastPathComponent() + ".XXXXXX";
    std::vector<char> temporary(pattern.begin(), pattern.end());
    temporary.push_back('\0');
    int fd = mkstemp(temporary.data());
    if (fd < 0)
        return fileError(errno, "Could not create a file beside", path);
    // Marks the file as being written, for removeStaleWriteBesideFiles().
    (void)flock(fd, LOCK_EX | LOCK_NB);
    std::string temporaryPath(temporary.data());
    Result<void> written = writeAll(fd, data, size, temporaryPath);
    if (written && fchmod(fd, 0644) != 0)
        written = fileError(errno, "Could not set the permissions of", temporaryPath);
    if (written && fsync(fd) != 0)
        written = fileError(errno, "Could not flush", temporaryPath);
    if (::close(fd) != 0 && written)
        written = fileError(errno, "Could not close", temporaryPath);
    if (written && std::rename(temporaryPath.c_str(), path.c_str()) != 0)
        written = fileError(errno, "Could not write", path);
    if (!written)
        ::unlink(temporaryPath.c_str());
    return written;
}

// Copies a regular file's bytes into a new file, keeping the cause of a
// failed write (the standard library's copy reports a full disk as an
// input/output error). Returns 0 or the errno value.
int copyFileContents(const std::string& from, const std::string& to, mode_t mode) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 0777);
    if (out < 0) {
        int code = errno;
        ::close(in);
        return code;
    }
    // Marks the copy as being written, for removeStaleWriteBesideFiles().
    (void)flock(out, LOCK_EX | LOCK_NB);
    std::vector<uint8_t> block(1 << 20);
    int code = 0;
    for (;;) {
        ssize_t got = ::read(in, block.data(), block.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            code = got < 0 ? errno : 0;
            break;
        }
        if (auto written = writeAll(out, block.data(), size_t(got), to); !written) {
            code = written.error().code;
            break;
        }
    }
    ::close(in);
    if (::close(out) != 0 && code == 0)
        code = errno;
    return code;
}

// A file, or a folder with everything in it (links followed, as a plain
// copy does), to a destination that does not exist yet. 0 or the errno value.
int copyTree(const std::string& from, const std::string& to) {
    struct stat info {};
    if (::stat(from.c_str(), &info) != 0)
        return errno;
    if (!S_ISDIR(info.st_mode))
        return copyFileContents(from, to, info.st_mode);
    if (::mkdir(to.c_str(), info.st_mode & 0777) != 0)
        return errno;
    std::error_code error;
    for (fs::directory_iterator entry(from, error), end; !error && entry != end;
         entry.increment(error)) {
        std::string name = entry->path().filename().string();
        if (int code = copyTree(from + "/" + name, to + "/" + name))
            return code;
    }
    return error ? error.value() : 0;
}

// Never overwrites, even when the destination appears after the check.
int renameWithoutReplacing(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // The file system cannot promise it; fall back to checking first.
    if (exists(to)) {
        errno = EEXIST;
        return -1;
    }
    return std::rename(from.c_str(), to.c_str());
}

// Brings a file's bytes to the disk before it takes a name that readers
// trust, and then that name: after a power cut the name holds the whole file
// or the old one, never nothing. Folders are left to the copy that made them.
Result<void> flushFile(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    // A file we may not open (kept aside unread, say) is moved as it is.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    int status = ::fsync(fd);
    int code = errno;
    ::close(fd);
    if (status != 0)
        return fileError(code, "Could not flush", path);
    return {};
}

void flushFolderOf(const std::string& path) {
    std::string folder = Url::fileUrl(path).deletingLastPathComponent().path();
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)::fsync(fd); // a folder that cannot say is no reason to fail the rename
    ::close(fd);
}

// A copy brought to the disk, so that it may take a name readers trust;
// nothing is left at `to` when it fails. 0 or the errno value.
int copyToDisk(const std::string& from, const std::string& to) {
    int code = copyTree(from, to);
    if (code == 0) {
        if (auto flushed = flushFile(to); !flushed)
            code = flushed.error().code;
    }
    if (code != 0) {
        std::error_code ignored; // the copy's error is the one to report
        fs::remove_all(to, ignored);
    }
    return code;
}

bool isUpperHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

bool isAsciiAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

template <typename Predicate> bool allOf(std::string_view text, Predicate predicate) {
    return std::all_of(text.begin(), text.end(), predicate);
}

// ".name-XXXXXXXX", eight upper-case hex digits.
bool isTaggedStem(std::string_view stem) {
    constexpr size_t tagLength = 8;
    return stem.size() >= 3 + tagLength && stem.front() == '.' &&
           stem[stem.size() - tagLength - 1] == '-' &&
           allOf(stem.substr(stem.size() - tagLength), isUpperHex);
}

// ".name-XXXXXXXX" with or without an extension, as replacementUrl() makes.
bool isReplacementName(std::string_view name) {
    if (isTaggedStem(name))
        return true;
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return false;
    std::string_view extension = name.substr(dot + 1);
    return !extension.empty() && allOf(extension, isAsciiAlnum) &&
           isTaggedStem(name.substr(0, dot));
}

// ".name.ext.XXXXXX", as writeAtomically() makes (every file it writes in
// our folders has an extension).
bool isAtomicWriteName(std::string_view name) {
    constexpr size_t suffixLength = 7; // ".XXXXXX"
    if (name.size() < 4 + suffixLength || name.front() != '.')
        return false;
    std::string_view suffix = name.substr(name.size() - suffixLength);
    if (suffix.front() != '.' || !allOf(suffix.substr(1), isAsciiAlnum))
        return false;
    std::string_view rest = name.substr(0, name.size() - suffixLength);
    const size_t dot = rest.rfind('.');
    return dot != std::string_view::npos && dot >= 2 && dot + 1 < rest.size();
}

// The name of the final file a write-beside name was made for: "x.mp4" for
// ".x-0123ABCD.mp4", for ".x.mp4.a1B2c3" and for "..x-0123ABCD-89ABCDEF.mp4"
// (written beside a file that was itself to be written beside); nothing for
// every other name. Written by hand rather than with std::regex, which GCC 12
// misreports under the sanitizers.
std::optional<std::string> finalNameOf(const std::string& name) {
    constexpr size_t tagLength = 9;    // "-XXXXXXXX"
    constexpr size_t suffixLength = 7; // ".XXXXXX"
    std::string final;
    if (isReplacementName(name)) {
        size_t dot = isTaggedStem(name) ? std::string::npos : name.rfind('.');
        std::string stem = name.substr(0, dot);
        final = stem.substr(1, stem.size() - 1 - tagLength) +
                (dot == std::string::npos ? std::string() : name.substr(dot));
    } else if (isAtomicWriteName(name)) {
        final = name.substr(1, name.size() - 1 - suffixLength);
    } else {
        return std::nullopt;
    }
    if (auto deeper = finalNameOf(final))
        return deeper;
    return final;
}

// A writer holds a lock on its file until it has taken its final name.
bool isBeingWritten(int folder, const std::string& name) {
    int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return true;
    bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return locked;
}

} // namespace

FileManager& FileManager::defaultManager() {
    static FileManager manager;
    return manager;
}

Url FileManager::temporaryDirectory() const {
    return Url::fileUrl(ensureFolder(xdgFolder("XDG_CACHE_HOME", ".cache") + "/lumora/tmp"), true);
}

Url FileManager::homeDirectory() const {
    return Url::fileUrl(ensureFolder(xdgFolder("XDG_DATA_HOME", ".local/share") + "/lumora"));
}

Url FileManager::documentsDirectory() const {
    return Url::fileUrl(ensureFolder(homeDirectory().path() + "/Documents"), true);
}

Url FileManager::configurationDirectory() const {
    return Url::fileUrl(ensureFolder(xdgFolder("XDG_CONFIG_HOME", ".config") + "/lumora"), true);
}

bool FileManager::fileExists(const std::string& path) const {
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0;
}

bool FileManager::isSameFile(const Url& a, const Url& b) const {
    if (a.path().empty() || b.path().empty())
        return false;
    struct stat first {};
    struct stat second {};
    bool firstExists = ::stat(a.path().c_str(), &first) == 0;
    bool secondExists = ::stat(b.path().c_str(), &second) == 0;
    if (firstExists && secondExists)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    if (firstExists != secondExists)
        return false;
    std::error_code error;
    fs::path resolvedA = fs::weakly_canonical(fs::absolute(a.path()), error);
    if (error)
        return false;
    fs::path resolvedB = fs::weakly_canonical(fs::absolute(b.path()), error);
    return !error && resolvedA == resolvedB;
}

Result<void> FileManager::createDirectory(const Url& url) const {
    std::error_code error;
    fs::create_directories(url.path(), error);
    if (error)
        return fileError(error, "Could not create folder", url.path());
    if (!fs::is_directory(url.path()))
        return fileError(ENOTDIR, "Could not create folder", url.path());
    return {};
}

Result<void> FileManager::removeItem(const Url& url) const {
    const std::string& path = url.path();
    if (path.empty() || !exists(path))
        return fileError(ENOENT, "Could not remove", path);
    std::error_code error;
    fs::remove_all(path, error);
    if (error)
        return fileError(error, "Could not remove", path);
    return {};
}

Result<void> FileManager::moveItem(const Url& from, const Url& to) const {
    if (!exists(from.path()))
        return fileError(ENOENT, "Could not move", from.path());
    if (exists(to.path()))
        return fileError(EEXIST, "Could not move to", to.path());
    if (auto flushed = flushFile(from.path()); !flushed)
        return flushed;
    if (renameWithoutReplacing(from.path(), to.path()) == 0) {
        flushFolderOf(to.path());
        return {};
    }
    if (errno == EEXIST)
        return fileError(EEXIST, "Could not move to", to.path());
    if (errno != EXDEV)
        return fileError(errno, "Could not move", from.path());
    if (int code = copyToDisk(from.path(), to.path()); code != 0)
        return fileError(code, "Could not move", from.path());
    std::error_code ignored;
    fs::remove_all(from.path(), ignored);
    return {};
}

Result<void> FileManager::copyItem(const Url& from, const Url& to) const {
    if (!exists(from.path()))
        return fileError(ENOENT, "Could not copy", from.path());
    if (exists(to.path()))
        return fileError(EEXIST, "Could not copy to", to.path());
    if (int code = copyToDisk(from.path(), to.path()); code != 0)
        return fileError(code, "Could not copy", from.path());
    return {};
}

Result<void> FileManager::replaceItem(const Url& original, const Url& replacement) const {
    if (!exists(replacement.path()))
        return fileError(ENOENT, "Could not replace \"" + original.path() + "\" with",
                         replacement.path());
    if (auto flushed = flushFile(replacement.path()); !flushed)
        return flushed;
    if (std::rename(replacement.path().c_str(), original.path().c_str()) == 0) {
        flushFolderOf(original.path());
        return {};
    }
    if (errno != EXDEV)
        return fileError(errno, "Could not replace", original.path());
    // Another file system: copy beside the original first, so the original
    // is only touched by the final rename.
    Url beside = replacementUrl(original);
    int code = copyToDisk(replacement.path(), beside.path());
    std::error_code ignored;
    if (code == 0 && std::rename(beside.path().c_str(), original.path().c_str()) != 0) {
        code = errno;
        fs::remove_all(beside.path(), ignored);
    }
    if (code != 0)
        return fileError(code, "Could not replace", original.path());
    flushFolderOf(original.path());
    fs::remove_all(replacement.path(), ignored);
    return {};
}

Url FileManager::replacementUrl(const Url& original) const {
    std::string extension = original.pathExtension();
    std::string stem = original.deletingPathExtension().lastPathComponent();
    Url folder = original.deletingLastPathComponent();
    for (;;) {
        std::string name = "." + stem + "-" + Uuid::make().string().substr(0, 8);
        Url candidate = folder.appendingPathComponent(name);
        if (!extension.empty())
            candidate = candidate.appendingPathExtension(extension);
        if (!exists(candidate.path()))
            return candidate;
    }
}

size_t FileManager::removeStaleWriteBesideFiles(const Url& folder,
                                                const std::string& finalName) const {
    std::string path = folder.path();
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    // Not through a link: what the folder's name would lead to is not ours.
    // Every name is then looked at within the folder opened here.
    int descriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return 0;
    DIR* listing = ::fdopendir(descriptor);
    if (!listing) {
        ::close(descriptor);
        return 0;
    }
    const int at = ::dirfd(listing);
    size_t removed = 0;
    while (const dirent* entry = ::readdir(listing)) {
        std::string name = entry->d_name;
        auto final = finalNameOf(name);
        if (!final || (!finalName.empty() && *final != finalName))
            continue;
        struct stat info {};
        if (::fstatat(at, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            continue;
        if (isBeingWritten(at, name))
            continue;
        if (::unlinkat(at, name.c_str(), 0) == 0)
            ++removed;
    }
    ::closedir(listing);
    return removed;
}

Result<void> FileManager::writeAtomically(const std::vector<uint8_t>& bytes, const Url& url) const {
    return writeFileAtomically(bytes.data(), bytes.size(), url);
}

Result<void> FileManager::writeAtomically(std::string_view bytes, const Url& url) const {
    return writeFileAtomically(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), url);
}

Result<std::vector<uint8_t>> FileManager::contents(const Url& url, size_t maxBytes) const {
    // O_NONBLOCK so that opening a pipe with no writer returns at once; the
    // type is then checked on the descriptor itself, not on the name.
    int descriptor = ::open(url.path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return fileError(errno, "Could not read", url.path());
    std::unique_ptr<int, void (*)(int*)> closer(&descriptor, [](int* fd) { ::close(*fd); });
    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        return fileError(errno, "Could not read", url.path());
    if (!S_ISREG(status.st_mode))
        return fileError(S_ISDIR(status.st_mode) ? EISDIR : EINVAL, "Could not read", url.path());
    if (static_cast<uintmax_t>(status.st_size) > maxBytes)
        return fileError(EFBIG, "Could not read", url.path());
    std::vector<uint8_t> bytes;
    std::array<uint8_t, 65536> chunk{};
    for (;;) {
        ssize_t count = ::read(descriptor, chunk.data(), chunk.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return fileError(errno, "Could not read", url.path());
        if (count == 0)
            return bytes;
        // The file may grow while it is read.
        if (bytes.size() + static_cast<size_t>(count) > maxBytes)
            return fileError(EFBIG, "Could not read", url.path());
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + count);
    }
}

} // namespace lumora::foundation
