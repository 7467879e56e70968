#pragma once

#include "foundation/Error.h"

#include <string>

namespace lumora::media {

// Codes of the "media.input" domain: opening a file to read media from.
enum class InputError {
    Missing = 1,
    NotAFile = 2,
    Empty = 3,
    OutOfMemory = 4,
    NotMedia = 5,
    Unreadable = 6,
    NotAFileUrl = 7,
    Unreachable = 8,
};

inline foundation::Error inputError(InputError code, std::string message) {
    return {"media.input", int(code), std::move(message)};
}

} // namespace lumora::media
