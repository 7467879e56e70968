/*
 * Fills test video frames from a still photo and makes one-colour pictures. drawPicturePart maps
 * each frame pixel's centre through the display transform into a chosen rectangle of the photo and
 * copies the nearest photo pixel in BGRA order. plainPicture passes its colour to solidPicture.
 */
#include "testing/PictureFrames.h"

#include "testing/TestPictures.h"

#include <algorithm>
#include <cmath>

namespace lumora::testing {

void drawPicturePart(media::PixelBuffer& frame, const gfx::Image& photo, gfx::Rect part,
                     const gfx::AffineTransform& shownBy) {
    const int w = frame.width(), h = frame.height();
    gfx::Size shown = shownBy.apply(gfx::Size{double(w), double(h)});
    const double shownWidth = std::fabs(shown.width), shownHeight = std::fabs(shown.height);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = frame.planeData(0) + size_t(y) * size_t(frame.bytesPerRow(0));
        for (int x = 0; x < w; ++x) {
            // Pixel centres are mapped. With the identity transform, a 4-pixel-wide frame and a
            // 2-pixel-wide part, x = 3 gives 3.5 * 2 / 4 = 1.75, which floors to column part.x() +
            // 1.
            gfx::Point at = shownBy.apply(gfx::Point{x + 0.5, y + 0.5});
            int px = int(std::floor(part.x() + at.x * part.width() / shownWidth));
            int py = int(std::floor(part.y() + at.y * part.height() / shownHeight));
            gfx::Rgba8 p = photo.pixel(std::clamp(px, 0, photo.pixelWidth() - 1),
                                       std::clamp(py, 0, photo.pixelHeight() - 1));
            // Frame bytes go B, G, R, A. The photo's alpha is dropped and every pixel is written
            // opaque.
            row[4 * x] = p.b;
            row[4 * x + 1] = p.g;
            row[4 * x + 2] = p.r;
            row[4 * x + 3] = 255;
        }
    }
}

gfx::Image plainPicture(int width, int height, gfx::Rgba8 color) {
    return solidPicture(width, height, {color.r, color.g, color.b, 255});
}

} // namespace lumora::testing
