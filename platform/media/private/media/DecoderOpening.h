#pragma once

// Internal to the media module (FFmpeg types).

#include "foundation/Error.h"
#include "media/FfmpegHandles.h"

namespace lumora::media {

// Opens the decoder of a stream the one way this module decodes anything: a
// software decoder (no hardware device), at most a few threads, and pictures
// beyond the size limit refused, both as the stream describes them and as
// the decoder meets them. Errors are in the "media.reader" domain
// (NoDecoder, DecoderSetUp, PictureSize, DecoderOpen).
[[nodiscard]] foundation::Result<ffmpeg::CodecContext> openDecoder(const AVStream& stream);

// The size check applied to each decoded picture as well.
[[nodiscard]] foundation::Result<void> refuseOversizedPicture(int width, int height);

} // namespace lumora::media
