#pragma once

#include "foundation/Error.h"

#include <string>

namespace lumora::media {

// Codes of the "media.output" domain: creating, writing and committing an
// output file.
enum class OutputError {
    NoFile = 1,
    NoMuxer = 2,
    Open = 3,
    Create = 4,
    NotWriting = 5,
    Write = 6,
    Move = 7,
};

inline foundation::Error outputError(OutputError code, std::string message) {
    return {"media.output", int(code), std::move(message)};
}

} // namespace lumora::media
