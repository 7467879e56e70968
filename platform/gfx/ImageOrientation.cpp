/*
 * Converts between EXIF orientation codes and ImageOrientation, and builds the affine map from
 * stored bitmap coordinates to upright picture coordinates.
 */
#include "gfx/ImageOrientation.h"

namespace lumora::gfx {

// Code 1, and any code outside 2...8, gives Up.
ImageOrientation orientationFromExif(int code) {
    switch (code) {
    case 2:
        return ImageOrientation::UpMirrored;
    case 3:
        return ImageOrientation::Down;
    case 4:
        return ImageOrientation::DownMirrored;
    case 5:
        return ImageOrientation::LeftMirrored;
    case 6:
        return ImageOrientation::Right;
    case 7:
        return ImageOrientation::RightMirrored;
    case 8:
        return ImageOrientation::Left;
    default:
        return ImageOrientation::Up;
    }
}

// This is the inverse of orientationFromExif for every enumerator; the trailing return covers a
// value outside the enum.
int exifCode(ImageOrientation o) {
    switch (o) {
    case ImageOrientation::Up:
        return 1;
    case ImageOrientation::UpMirrored:
        return 2;
    case ImageOrientation::Down:
        return 3;
    case ImageOrientation::DownMirrored:
        return 4;
    case ImageOrientation::LeftMirrored:
        return 5;
    case ImageOrientation::Right:
        return 6;
    case ImageOrientation::RightMirrored:
        return 7;
    case ImageOrientation::Left:
        return 8;
    }
    return 1;
}

// For the sideways kinds the upright picture is h wide and w tall, so the x translations use h and
// the y translations use w. For Right with w=4 and h=3, stored (0,0) maps to (3,0): the top-left
// corner goes to the top right, which is a clockwise quarter turn.
AffineTransform orientationTransform(ImageOrientation o, double w, double h) {
    // Row-vector form: x' = a*u + c*v + tx, y' = b*u + d*v + ty.
    switch (o) {
    case ImageOrientation::Up:
        return {1, 0, 0, 1, 0, 0};
    case ImageOrientation::UpMirrored:
        return {-1, 0, 0, 1, w, 0};
    case ImageOrientation::Down:
        return {-1, 0, 0, -1, w, h};
    case ImageOrientation::DownMirrored:
        return {1, 0, 0, -1, 0, h};
    case ImageOrientation::Right:
        return {0, 1, -1, 0, h, 0}; // (h - v, u)
    case ImageOrientation::Left:
        return {0, -1, 1, 0, 0, w}; // (v, w - u)
    case ImageOrientation::LeftMirrored:
        return {0, 1, 1, 0, 0, 0}; // (v, u)
    case ImageOrientation::RightMirrored:
        return {0, -1, -1, 0, h, w}; // (h - v, w - u)
    }
    return {};
}

} // namespace lumora::gfx
