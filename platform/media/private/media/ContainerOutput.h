#pragma once

// Internal to the media module (FFmpeg types).

#include "foundation/Error.h"
#include "media/FfmpegHandles.h"

#include <string>

namespace lumora::media {

// What opening does to a file already at the path.
enum class ExistingFile { Replace, Refuse };

// A container being written to a local file by the named muxer ("mov",
// "mp4", "ipod", "aiff"); never guessed from the file's name. The file is
// created now; an existing one is truncated or, when refused, left alone
// and reported.
[[nodiscard]] foundation::Result<ffmpeg::OutputContext>
createContainerOutput(const std::string& path, const std::string& muxer,
                      ExistingFile existing = ExistingFile::Replace);

} // namespace lumora::media
