#pragma once

#include "gfx/ImageOrientation.h"
#include "gfx/Rect.h"
#include "gfx/Size.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lumora::foundation {
class Bundle;
}

namespace lumora::gfx {

// One pixel, 8 bits a channel, colour premultiplied by alpha.
struct Rgba8 {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Rgba8&, const Rgba8&) = default;
};

// How decode treats an EXIF orientation tag.
enum class OrientationHandling {
    Record, // keep the stored bitmap, carry the tag as orientation()
    Apply,  // turn the bitmap upright; orientation() is then Up
};

// A picture: shared, immutable premultiplied pixels with a scale and an
// orientation. Copies are cheap and share the pixels. The default picture is
// the empty one (no pixels, size zero).
//
// Pixel storage is 32-bit premultiplied ARGB in native byte order (on
// little-endian machines the bytes of a pixel are B, G, R, A), rows
// nativeBytesPerRow() apart. rgbaPixels() and pixel() give the portable
// R, G, B, A (premultiplied) form.
class Image {
public:
    Image() = default;

    // Tightly packed premultiplied RGBA rows. A buffer of the wrong length or
    // a non-positive size gives the empty picture.
    static Image fromPixels(int pixelWidth, int pixelHeight, std::span<const std::uint8_t> rgba,
                            double scale = 1, ImageOrientation orientation = ImageOrientation::Up);
    // Straight (not premultiplied) RGBA rows, as most decoders and filters use.
    static Image fromStraightPixels(int pixelWidth, int pixelHeight,
                                    std::span<const std::uint8_t> rgba, double scale = 1,
                                    ImageOrientation orientation = ImageOrientation::Up);
    // Native premultiplied ARGB rows (see above), taken without a copy.
    static Image fromNativePixels(int pixelWidth, int pixelHeight, int bytesPerRow,
                                  std::vector<std::uint8_t> argb, double scale = 1,
                                  ImageOrientation orientation = ImageOrientation::Up);

    // The pixel bytes of a picture nobody else holds, to be filled again;
    // nullopt while the pixels are shared (the picture is left as it was).
    static std::optional<std::vector<std::uint8_t>> releasePixels(Image&& image);

    // PNG, JPEG or HEIC bytes; nullopt when they are none of these or are
    // damaged. A HEIC comes upright (its own rotation and mirror applied),
    // with orientation Up whatever its EXIF data says.
    static std::optional<Image> decode(std::span<const std::uint8_t> bytes, double scale = 1,
                                       OrientationHandling handling = OrientationHandling::Record);
    // A picture of the app's resources by name, at the scale its file name
    // declares (see foundation::Bundle::imageFile); decoded once and shared.
    // nullopt when there is none or it cannot be decoded.
    static std::optional<Image> named(const std::string& name);
    static std::optional<Image> named(const std::string& name, const foundation::Bundle& bundle);
    static std::optional<Image>
    fromFile(const std::string& path, double scale = 1,
             OrientationHandling handling = OrientationHandling::Record);

    bool isEmpty() const { return !pixels_; }
    int pixelWidth() const;
    int pixelHeight() const;
    double scale() const { return scale_; }
    ImageOrientation orientation() const { return orientation_; }
    // Upright size in points: pixels / scale, width and height swapped for
    // the sideways orientations. Zero for the empty picture.
    Size size() const;

    // The same pixels with another scale and orientation.
    Image withScale(double scale, ImageOrientation orientation = ImageOrientation::Up) const;
    // A picture whose bitmap is the upright picture (orientation Up, same scale).
    Image upright() const;

    // Stored (not oriented) pixel at (x, y); transparent outside the bitmap.
    Rgba8 pixel(int x, int y) const;
    // Stored pixels as tightly packed premultiplied RGBA rows.
    std::vector<std::uint8_t> rgbaPixels() const;
    // Stored pixels as tightly packed straight RGBA rows.
    std::vector<std::uint8_t> straightRgbaPixels() const;
    const std::uint8_t* nativeData() const;
    int nativeBytesPerRow() const;

    // The upright picture as JPEG at a quality from 0 to 1 (alpha is dropped
    // onto black). nullopt for the empty picture.
    std::optional<std::vector<std::uint8_t>> jpegData(double quality) const;
    // The upright picture as PNG with alpha. nullopt for the empty picture.
    std::optional<std::vector<std::uint8_t>> pngData() const;

private:
    friend class GraphicsContext;

    struct Pixels;
    // The bitmap box-filtered to half its width kx times and half its height
    // ky times, kept with the pixels so that a picture drawn small again and
    // again is reduced once. Drawing uses it instead of a slow wide filter.
    Image reduced(int kx, int ky) const;

    struct Reduction {
        int kx, ky;
        std::shared_ptr<const Pixels> pixels;
    };
    struct Pixels {
        int width = 0;
        int height = 0;
        int stride = 0;
        std::vector<std::uint8_t> data;
        mutable std::mutex reductionsMutex;
        mutable std::vector<Reduction> reductions;
    };
    Image(std::shared_ptr<const Pixels> pixels, double scale, ImageOrientation orientation)
        : pixels_(std::move(pixels)), scale_(scale), orientation_(orientation) {}

    std::shared_ptr<const Pixels> pixels_;
    double scale_ = 1;
    ImageOrientation orientation_ = ImageOrientation::Up;
};

} // namespace lumora::gfx
