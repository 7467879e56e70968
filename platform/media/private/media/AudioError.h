#pragma once

#include "foundation/Error.h"

#include <string>

namespace lumora::media {

// Codes of the "media" domain: decoding, converting and writing audio.
// Negative, like the status codes of the audio services callers know.
enum class AudioError {
    NoAudio = -1,
    DecoderOpen = -2,
    DecoderSetUp = -3,
    OutOfMemory = -4,
    UnsupportedOutput = -5,
    ConverterSetUp = -6,
    Conversion = -7,
    Decode = -8,
    NoEncoder = -21,
    UnsupportedChannels = -22,
    EncoderMemory = -23,
    EncoderOpen = -24,
    Encode = -25,
    UnsupportedFileFormat = -31,
    UnsupportedSampleRate = -32,
    TrackSetUp = -33,
    Start = -34,
    NotReadable = -35,
    FormatMismatch = -36,
    NotWritable = -37,
    Write = -38,
    Finish = -39,
    UnsupportedFileType = -41,
    UnsupportedFileData = -42,
    FileExists = -43,
    CreateMemory = -44,
    CreateStart = -45,
    ClientFormatMismatch = -46,
    Closed = -47,
    UnsupportedClientFormat = -48,
    BufferMismatch = -49,
    NotOpenForWriting = -50,
    WriteMemory = -51,
    WriteFrames = -52,
    Complete = -53,
};

inline foundation::Error audioError(AudioError code, std::string message) {
    return {"media", int(code), std::move(message)};
}

} // namespace lumora::media
