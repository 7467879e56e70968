/*
 * Each overload holds a RunningRender while it calls picture.render with the context's settings,
 * then handles the result in one of three ways. The first returns it. The second returns it too
 * when the rect covers it exactly at scale 1 and upright, and otherwise copies the rect into a new
 * bitmap. The third checks the frame's format and size before rendering, then writes each pixel
 * unpremultiplied in B, G, R, A byte order.
 */
#include "imaging/Context.h"

#include "imaging/PixelKernels.h"
#include "imaging/RunningRender.h"
#include "media/PixelBuffer.h"

#include <cmath>
#include <cstring>

namespace lumora::imaging {

std::optional<gfx::Image> Context::render(const Picture& picture) const {
    RunningRender running;
    gfx::Image image = picture.render(settings_);
    if (image.isEmpty())
        return std::nullopt;
    return image;
}

std::optional<gfx::Image> Context::render(const Picture& picture, const gfx::Rect& rect) const {
    RunningRender running;
    gfx::Image image = picture.render(settings_);
    gfx::Rect area = rect.standardized().integral();
    if (image.isEmpty() || area.isEmpty())
        return std::nullopt;
    // The whole picture as it stands: a video frame filtered at its own
    // size takes this way, and a copy of it would cost as much as the filter.
    if (area == gfx::Rect(0, 0, image.pixelWidth(), image.pixelHeight()) && image.scale() == 1 &&
        image.orientation() == gfx::ImageOrientation::Up)
        return image;
    // The area has already been made integral, so these casts drop nothing; a rect at x 10.5 was
    // widened to whole pixels before this point.
    int width = int(area.width());
    int height = int(area.height());
    int left = int(area.x());
    int top = int(area.y());
    Bitmap out(width, height);
    for (int y = 0; y < height; ++y) {
        int sy = top + y;
        bool rowInside = sy >= 0 && sy < image.pixelHeight();
        // Rows outside the picture are not written unless the picture is clamped to its extent.
        if (!rowInside && !picture.isClampedToExtent())
            continue;
        // For a clamped picture, clampIndex pins rows above or below the picture to its first or
        // last row, so the edge row repeats; the same happens to columns below.
        const std::uint8_t* src = imageRow(image, clampIndex(sy, image.pixelHeight()));
        for (int x = 0; x < width; ++x) {
            int sx = left + x;
            bool inside = sx >= 0 && sx < image.pixelWidth();
            if (!inside && !picture.isClampedToExtent())
                continue;
            std::memcpy(out.row(y) + x * 4, src + clampIndex(sx, image.pixelWidth()) * 4, 4);
        }
    }
    return std::move(out).toImage();
}

foundation::Result<void> Context::render(const Picture& picture,
                                         media::PixelBuffer& destination) const {
    if (destination.pixelFormat() != media::PixelFormat::BGRA)
        return foundation::Error{"imaging", 4, "only BGRA frames can be rendered into"};
    // The size is checked before rendering, so a mismatched frame costs no render.
    if (destination.width() != picture.pixelWidth() ||
        destination.height() != picture.pixelHeight())
        return foundation::Error{"imaging", 5, "the frame and the picture differ in size"};
    RunningRender running;
    gfx::Image image = picture.render(settings_);
    if (image.isEmpty())
        return foundation::Error{"imaging", 6, "the picture could not be rendered"};
    // The loop runs over the rendered image's rows and columns, which the check above has made
    // equal to the frame's size.
    for (int y = 0; y < image.pixelHeight(); ++y) {
        const std::uint8_t* src = imageRow(image, y);
        std::uint8_t* dst =
            destination.planeData(0) + size_t(y) * size_t(destination.bytesPerRow(0));
        for (int x = 0; x < image.pixelWidth(); ++x) {
            const std::uint8_t* s = src + x * 4;
            std::uint8_t a = s[gfx::kA];
            // The frame gets straight colour, so each premultiplied channel is divided back by its
            // alpha.
            dst[x * 4 + 0] = gfx::unpremultiply(s[gfx::kB], a);
            dst[x * 4 + 1] = gfx::unpremultiply(s[gfx::kG], a);
            dst[x * 4 + 2] = gfx::unpremultiply(s[gfx::kR], a);
            dst[x * 4 + 3] = a;
        }
    }
    return {};
}

} // namespace lumora::imaging
