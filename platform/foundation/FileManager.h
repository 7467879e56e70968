#pragma once

#include "foundation/Error.h"
#include "foundation/Url.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::foundation {

// The app's folders and the file operations it needs. The folders follow
// the XDG conventions and are created on first use:
//   home       $XDG_DATA_HOME/lumora (default ~/.local/share/lumora)
//   Documents  <home>/Documents/
//   temporary  $XDG_CACHE_HOME/lumora/tmp/ (default ~/.cache/lumora/tmp/)
//   settings   $XDG_CONFIG_HOME/lumora/ (default ~/.config/lumora/)
// Failures come back as an Error in the "FileManager" domain whose code is
// the errno value, its text saying what that means (a full disk says so).
class FileManager {
public:
    static FileManager& defaultManager();
    FileManager() = default;

    // Its path ends in "/", so a file name can be appended directly.
    Url temporaryDirectory() const;
    // Its path has no trailing "/", so "/Documents/..." can be appended.
    Url homeDirectory() const;
    Url documentsDirectory() const;
    // Where settings files live; its path ends in "/".
    Url configurationDirectory() const;

    bool fileExists(const std::string& path) const;
    bool fileExists(const Url& url) const { return fileExists(url.path()); }
    // Whether the two name one file, however they are spelled: through a
    // link, with "..", relative or absolute. Files that exist are compared by
    // device and inode; where one does not, by the path with links resolved.
    bool isSameFile(const Url& a, const Url& b) const;

    // Creates the folder and any missing parents; an existing folder is fine.
    Result<void> createDirectory(const Url& url) const;
    // Removes a file, or a folder with everything in it. Missing is an error.
    Result<void> removeItem(const Url& url) const;
    // Fails when the destination exists; works across file systems.
    Result<void> moveItem(const Url& from, const Url& to) const;
    // A file, or a folder with everything in it, to a destination that does
    // not exist yet; nothing is left there when the copy fails.
    Result<void> copyItem(const Url& from, const Url& to) const;
    // Gives the replacement the original's name in one step, once the
    // replacement is complete. When the replacement is missing or cannot be
    // moved, the original stays as it was.
    Result<void> replaceItem(const Url& original, const Url& replacement) const;
    // A free name beside the original, with the same extension, for writing
    // a file that later takes the original's name through replaceItem().
    Url replacementUrl(const Url& original) const;

    // Removes the hidden files that replacementUrl() and writeAtomically()
    // write beside a final one (also one written beside such a file), when
    // a killed process left them in `folder`; with `finalName`, only those
    // written for a file of that name. Files still being written (locked by
    // their writer), links, folders and every other name are left alone, and
    // a folder that is itself a link is not looked into. Returns how many
    // were removed.
    size_t removeStaleWriteBesideFiles(const Url& folder, const std::string& finalName = {}) const;

    // Writes to a temporary file in the same folder and renames it over the
    // target, so readers see either the old or the complete new contents.
    Result<void> writeAtomically(const std::vector<uint8_t>& bytes, const Url& url) const;
    Result<void> writeAtomically(std::string_view bytes, const Url& url) const;
    // Reads a regular file only: anything else (a folder, a pipe, a device)
    // is an error rather than a read that throws, blocks or never ends. A file
    // longer than `maxBytes` is an error too.
    Result<std::vector<uint8_t>> contents(const Url& url, size_t maxBytes = SIZE_MAX) const;

    FileManager(const FileManager&) = delete;
    FileManager& operator=(const FileManager&) = delete;
};

} // namespace lumora::foundation
