/*
 * Maps each container type to its type identifier and muxer name, and maps an identifier back to a
 * type by trying each type in turn.
 */
#include "media/FileType.h"

namespace lumora::media {

std::string identifier(FileType type) {
    switch (type) {
    case FileType::QuickTimeMovie:
        return "com.apple.quicktime-movie";
    case FileType::Mpeg4:
        return "public.mpeg-4";
    case FileType::AppleM4A:
        return "com.apple.m4a-audio";
    case FileType::Aiff:
        return "public.aiff-audio";
    }
    return {};
}

std::optional<FileType> fileTypeFromIdentifier(const std::string& text) {
    for (FileType type :
         {FileType::QuickTimeMovie, FileType::Mpeg4, FileType::AppleM4A, FileType::Aiff}) {
        // The match is exact and case-sensitive; text that matches none of the four identifiers
        // gives nullopt.
        if (identifier(type) == text)
            return type;
    }
    return std::nullopt;
}

std::string muxerName(FileType type) {
    switch (type) {
    case FileType::QuickTimeMovie:
        return "mov";
    case FileType::Mpeg4:
        return "mp4";
    case FileType::AppleM4A:
        return "ipod";
    case FileType::Aiff:
        return "aiff";
    }
    // A value outside the enum falls back to the QuickTime muxer, while identifier gives an empty
    // string for it.
    return "mov";
}

bool canHoldVideo(FileType type) {
    // Only QuickTime and MPEG-4 take video; M4A and AIFF are treated as audio-only.
    return type == FileType::QuickTimeMovie || type == FileType::Mpeg4;
}

} // namespace lumora::media
