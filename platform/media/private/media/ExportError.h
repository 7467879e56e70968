#pragma once

#include "foundation/Error.h"

#include <string>

namespace lumora::media {

// Codes of the "media.export" domain: export sessions and the sources of
// their tracks. Gaps are codes no longer given; a new meaning takes a new
// number.
enum class ExportError {
    Cancelled = 1,
    NoOutputFile = 2,
    NoOutputFileType = 3,
    FileExists = 4,
    VideoNotHeld = 5,
    NothingToExport = 6,
    NotCopyable = 8,
    OutOfMemory = 9,
    Start = 10,
    Write = 11,
    Finish = 12,
    Read = 13,
    ThreadStart = 19,
    Failed = 20,
    EncoderOpen = 22,
    Encode = 23,
    Decode = 24,
    DecoderOpen = 25,
    PictureConversion = 26,
    Render = 30,
    PictureSize = 31,
    SourceGone = 32,
    CodecsDiffer = 33,
};

inline foundation::Error exportError(ExportError code, std::string message) {
    return {"media.export", int(code), std::move(message)};
}

} // namespace lumora::media
