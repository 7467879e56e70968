/*
 * Finds one of the user's folders by asking xdg-user-dir, checks the answer against the home
 * folder, and otherwise falls back to a fixed folder name under home.
 */
#include "services/UserFolders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace lumora::services {

using foundation::Url;

namespace {

std::string homePath() {
    // HOME is used only when it is an absolute path; otherwise the password database is used, and
    // "/" when that has no entry.
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}

std::string withoutTrailingSeparators(std::string path) {
    // The size check keeps a lone "/" as the root: "/home/a//" becomes "/home/a", and "/" stays
    // "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

Url UserFolders::folder(const std::string& kind, const std::string& fallback,
                        ProcessRunner& runner) {
    std::string home = withoutTrailingSeparators(homePath());
    if (auto answer = runner.output({"xdg-user-dir", kind}, 5.0)) {
        std::string path = *answer;
        // The tool's line ending is stripped before any comparison.
        while (!path.empty() && (path.back() == '\n' || path.back() == '\r'))
            path.pop_back();
        path = withoutTrailingSeparators(path);
        // xdg-user-dir answers with the home folder when the folder is not
        // set up; the whole home is no photo library.
        if (!path.empty() && path.front() == '/' && path != home)
            return Url::fileUrl(path, true);
    }
    // This is reached when the tool gives no usable answer. Example: with home "/home/a", the
    // answer "/home/a\n" trims to the home folder itself, so PICTURES falls back to
    // "/home/a/Pictures".
    return Url::fileUrl(home + "/" + fallback, true);
}

Url UserFolders::pictures(ProcessRunner& runner) {
    return folder("PICTURES", "Pictures", runner);
}

Url UserFolders::videos(ProcessRunner& runner) {
    return folder("VIDEOS", "Videos", runner);
}

} // namespace lumora::services
