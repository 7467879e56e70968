#pragma once

#include "foundation/Error.h"

#include <string>

namespace lumora::media {

// Codes of the "media.writer" domain: asset writers and their tracks. Gaps
// are codes no longer given; a new meaning takes a new number.
enum class WriterError {
    NotFileUrl = 1,
    FileExists = 2,
    NoFolder = 3,
    NoInputs = 4,
    Create = 6,
    NeverStarted = 7,
    NoEncoder = 8,
    EncoderOpen = 9,
    AddTrack = 10,
    Header = 11,
    Encode = 12,
    Write = 13,
    OutOfMemory = 14,
    Conversion = 15,
    NoMedia = 16,
    Complete = 17,
    ThreadStart = 18,
};

inline foundation::Error writerError(WriterError code, std::string message) {
    return {"media.writer", int(code), std::move(message)};
}

} // namespace lumora::media
