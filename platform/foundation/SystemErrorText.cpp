#include "foundation/SystemErrorText.h"

#include <cerrno>
#include <cstring>

namespace lumora::foundation {

std::string systemErrorText(int code) {
    std::string system = std::strerror(code);
    switch (code) {
    case ENOSPC:
        return "the disk is full: " + system;
    case EDQUOT:
        return "the disk quota is used up: " + system;
    case EFBIG:
        // A file system's largest file, or a limit set on the process.
        return "the file is larger than the disk or the system allows: " + system;
    case ELOOP:
        return "its links lead round in a loop: " + system;
    default:
        return system;
    }
}

} // namespace lumora::foundation
