#pragma once

// Internal to the media module (FFmpeg types).

#include "foundation/Error.h"
#include "media/PictureScaler.h"
#include "media/PixelBuffer.h"
#include "media/PixelBufferPool.h"

#include <memory>

namespace lumora::media {

// Turns decoded pictures into pixel buffers of one format (and its range) at
// their own size.
class DecodedPictureConverter {
public:
    explicit DecodedPictureConverter(PixelFormat format) : format_(format) {}

    [[nodiscard]] foundation::Result<std::shared_ptr<PixelBuffer>> convert(const AVFrame& decoded);

private:
    PixelFormat format_;
    PictureScaler scaler_;
    // A reader's pictures mostly die young (converted, encoded or copied
    // and dropped); a player's frame queue may keep a few more.
    PixelBufferPool pool_{8};
};

} // namespace lumora::media
