#pragma once

// Internal to the media module (FFmpeg types).

#include "foundation/Error.h"
#include "media/FfmpegHandles.h"

#include <string>

namespace lumora::media {

// A container being written to a local file by the named muxer ("mov",
// "mp4", "ipod", "aiff"); never guessed from the file's name. The file is
// created, or truncated, now.
foundation::Result<ffmpeg::OutputContext> createContainerOutput(const std::string& path,
                                                                const std::string& muxer);

} // namespace lumora::media
