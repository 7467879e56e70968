/*
 * Error codes for reading media, with a helper that turns a code and its message into a
 * foundation::Error of the "media.reader" domain.
 */
#pragma once

#include "foundation/Error.h"

#include <string>

namespace lumora::media {

// Codes of the "media.reader" domain.
enum class ReaderError {
    NoAsset = 1,
    AssetGone = 2,
    TrackGone = 3,
    NoDecoder = 4,
    DecoderSetUp = 5,
    DecoderOpen = 6,
    Position = 7,
    Seek = 8,
    Read = 9,
    Decode = 10,
    PictureSize = 11,
    PictureConversion = 12,
    SoundConversion = 13,
};

// The error carries the enum's number, so ReaderError::Seek becomes code 8 in "media.reader".
inline foundation::Error readerError(ReaderError code, std::string message) {
    return {"media.reader", int(code), std::move(message)};
}

} // namespace lumora::media
