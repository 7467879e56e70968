#pragma once

#include "foundation/Error.h"
#include "gfx/Image.h"
#include "gfx/Rect.h"
#include "imaging/Picture.h"

#include <optional>

namespace lumora::media {
class PixelBuffer;
}

namespace lumora::imaging {

// Renders pictures into bitmaps. A context keeps no state between renders
// and may be used from several threads at once.
//
// A video frame handler filters a frame with a filter of its own:
//     auto filter = Filter::make(name);
//     filter->setInputImage(Picture::fromImage(request.sourceImage()).clampedToExtent());
//     if (auto frame = Context().render(*filter->outputImage()))
//         request.finish(*frame);
class Context {
public:
    // Made without options: the rows of each render are split over every core.
    Context() = default;
    explicit Context(RenderSettings settings) : settings_(settings) {}

    const RenderSettings& settings() const { return settings_; }

    // The picture over its extent, at scale 1 and upright; nothing for the
    // empty picture or a failed render.
    std::optional<gfx::Image> render(const Picture& picture) const;
    // The part of the picture inside rect (pixels, origin top left); the
    // area outside the extent is transparent, or the edge pixels repeated
    // for a clamped picture.
    std::optional<gfx::Image> render(const Picture& picture, const gfx::Rect& rect) const;
    // Into a BGRA frame of the compositor of the picture's own size.
    [[nodiscard]] foundation::Result<void> render(const Picture& picture,
                                                  media::PixelBuffer& destination) const;

private:
    RenderSettings settings_;
};

} // namespace lumora::imaging
