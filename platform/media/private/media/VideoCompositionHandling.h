#pragma once

// Internal to the media module (FFmpeg types): a video composition's
// handler run on composed frames, and the conversion of what it gives into
// the picture a consumer wants.

#include "foundation/Error.h"
#include "gfx/Image.h"
#include "media/PictureScaler.h"
#include "media/PixelBuffer.h"
#include "media/Time.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace lumora::media {

class VideoComposition;

// One per thread: it keeps the colour converters of its frames, each on
// that one thread (frames, not rows, are what run side by side).
class VideoCompositionHandling {
public:
    // The picture a frame becomes.
    struct Target {
        int width = 0;
        int height = 0;
        AVPixelFormat format = AV_PIX_FMT_NV12;
        bool fullRange = true;
    };

    explicit VideoCompositionHandling(std::shared_ptr<const VideoComposition> videoComposition);

    // What the handler made of a composed frame (NV12 full range): its
    // picture, of any size; nothing when there is no handler, or it threw,
    // left the request unfinished or finished it with an empty picture, so
    // the frame shows as composed. An error when memory ran out on the way:
    // the frame was never handled, and an export must not pass it off as
    // handled. `frameIndex` is the frame's place in an export, nothing
    // elsewhere.
    foundation::Result<std::optional<gfx::Image>> handled(const PixelBuffer& frame, Time time,
                                                          std::optional<std::int64_t> frameIndex);

    // The handler's picture, scaled to the target.
    [[nodiscard]] bool convert(const gfx::Image& picture, const Target& target,
                               const PictureScaler::Output& out);
    // The composed frame itself.
    [[nodiscard]] bool convert(const PixelBuffer& frame, const Target& target,
                               const PictureScaler::Output& out);
    // A handler's picture done with: its memory serves a later frame when
    // nobody else holds it.
    static void recycle(gfx::Image&& picture);

private:
    std::optional<gfx::Image> handledPicture(const PixelBuffer& frame, Time time,
                                             std::optional<std::int64_t> frameIndex);
    std::optional<gfx::Image> sourceImage(const PixelBuffer& frame);

    std::shared_ptr<const VideoComposition> videoComposition_;
    PictureScaler toSource_;
    PictureScaler fromPicture_;
    PictureScaler fromFrame_;
};

} // namespace lumora::media
