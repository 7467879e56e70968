#pragma once

#include "gfx/AffineTransform.h"

namespace lumora::gfx {

// How a stored bitmap must be turned to show upright. Right means the bitmap
// is shown rotated a quarter turn clockwise; the mirrored kinds also flip it.
enum class ImageOrientation {
    Up,
    Down,
    Left,
    Right,
    UpMirrored,
    DownMirrored,
    LeftMirrored,
    RightMirrored,
};

// True when the upright picture is the bitmap turned on its side, so its
// width and height are the bitmap's height and width.
inline bool swapsAxes(ImageOrientation o) {
    return o == ImageOrientation::Left || o == ImageOrientation::Right ||
           o == ImageOrientation::LeftMirrored || o == ImageOrientation::RightMirrored;
}

// The EXIF orientation code (1...8) and back; unknown codes read as Up.
ImageOrientation orientationFromExif(int code);
int exifCode(ImageOrientation o);

// Maps stored bitmap coordinates (a pixelWidth x pixelHeight bitmap) to the
// coordinates of the upright picture, in pixels.
AffineTransform orientationTransform(ImageOrientation o, double pixelWidth, double pixelHeight);

} // namespace lumora::gfx
