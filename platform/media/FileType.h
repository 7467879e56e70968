#pragma once

#include <optional>
#include <string>

namespace lumora::media {

// The container a writer or export produces. It is always the declared type:
// a QuickTime movie named "x.mp4" is still a QuickTime movie.
enum class FileType { QuickTimeMovie, Mpeg4, AppleM4A, Aiff };

// "com.apple.quicktime-movie", "public.mpeg-4", "com.apple.m4a-audio", "public.aiff-audio".
std::string identifier(FileType type);
std::optional<FileType> fileTypeFromIdentifier(const std::string& identifier);
// The muxer that writes this container ("mov", "mp4", "ipod", "aiff").
std::string muxerName(FileType type);
// Whether the container can hold a video track.
bool canHoldVideo(FileType type);

} // namespace lumora::media
