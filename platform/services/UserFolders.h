#pragma once

#include "foundation/Url.h"
#include "services/ProcessRunner.h"

#include <memory>
#include <string>

namespace lumora::services {

// The user's own folders as the desktop names them (xdg-user-dir), with the
// usual fallbacks when it has no answer.
class UserFolders {
public:
    // `kind` is an xdg-user-dir name ("PICTURES", "VIDEOS", "MUSIC");
    // `fallback` the folder under the home folder used when the desktop
    // names none, names the home folder itself, or names a relative path.
    static foundation::Url folder(const std::string& kind, const std::string& fallback,
                                  ProcessRunner& runner);
    static foundation::Url pictures(ProcessRunner& runner);
    static foundation::Url videos(ProcessRunner& runner);
};

} // namespace lumora::services
