#include "gfx/Image.h"

#include <cmath>
#include <fstream>
#include <iterator>

#include "foundation/Log.h"
#include "gfx/ImageCodec.h"
#include "gfx/PixelConversion.h"

namespace lumora::gfx {
namespace {

bool validScale(double scale) { return std::isfinite(scale) && scale > 0; }

bool acceptableSize(int width, int height) {
    return width > 0 && height > 0 && std::int64_t(width) * height <= ImageCodec::maxPixels;
}

} // namespace

Image Image::fromPixels(int width, int height, std::span<const std::uint8_t> rgba, double scale,
                        ImageOrientation orientation) {
    if (!acceptableSize(width, height) || !validScale(scale) ||
        rgba.size() != std::size_t(width) * height * 4)
        return {};
    std::vector<std::uint8_t> data(rgba.size());
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        std::uint8_t a = rgba[i + 3];
        // Clamp so bad input can never hold a colour brighter than its alpha.
        data[i + kR] = std::min(rgba[i], a);
        data[i + kG] = std::min(rgba[i + 1], a);
        data[i + kB] = std::min(rgba[i + 2], a);
        data[i + kA] = a;
    }
    return fromNativePixels(width, height, width * 4, std::move(data), scale, orientation);
}

Image Image::fromStraightPixels(int width, int height, std::span<const std::uint8_t> rgba,
                                double scale, ImageOrientation orientation) {
    if (!acceptableSize(width, height) || !validScale(scale) ||
        rgba.size() != std::size_t(width) * height * 4)
        return {};
    std::vector<std::uint8_t> data(rgba.size());
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        std::uint8_t a = rgba[i + 3];
        data[i + kR] = premultiply(rgba[i], a);
        data[i + kG] = premultiply(rgba[i + 1], a);
        data[i + kB] = premultiply(rgba[i + 2], a);
        data[i + kA] = a;
    }
    return fromNativePixels(width, height, width * 4, std::move(data), scale, orientation);
}

Image Image::fromNativePixels(int width, int height, int bytesPerRow,
                              std::vector<std::uint8_t> argb, double scale,
                              ImageOrientation orientation) {
    if (!acceptableSize(width, height) || !validScale(scale) || bytesPerRow < width * 4 ||
        bytesPerRow % 4 != 0 ||
        argb.size() < std::size_t(bytesPerRow) * (height - 1) + std::size_t(width) * 4)
        return {};
    auto pixels = std::make_shared<Pixels>();
    pixels->width = width;
    pixels->height = height;
    pixels->stride = bytesPerRow;
    pixels->data = std::move(argb);
    return Image(std::move(pixels), scale, orientation);
}

std::optional<Image> Image::decode(std::span<const std::uint8_t> bytes, double scale,
                                   OrientationHandling handling) {
    auto bitmap = ImageCodec::decode(bytes);
    if (!bitmap)
        return std::nullopt;
    auto orientation = orientationFromExif(ImageCodec::exifOrientation(bytes));
    Image image = fromNativePixels(bitmap->width, bitmap->height, bitmap->stride,
                                   std::move(bitmap->data), validScale(scale) ? scale : 1,
                                   orientation);
    if (image.isEmpty())
        return std::nullopt;
    return handling == OrientationHandling::Apply ? image.upright() : image;
}

std::optional<Image> Image::fromFile(const std::string& path, double scale,
                                     OrientationHandling handling) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        foundation::log("Image: cannot open " + path);
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                    std::istreambuf_iterator<char>());
    auto image = decode(bytes, scale, handling);
    if (!image)
        foundation::log("Image: cannot decode " + path);
    return image;
}

int Image::pixelWidth() const { return pixels_ ? pixels_->width : 0; }
int Image::pixelHeight() const { return pixels_ ? pixels_->height : 0; }

Size Image::size() const {
    if (!pixels_)
        return {};
    double w = pixels_->width / scale_;
    double h = pixels_->height / scale_;
    return swapsAxes(orientation_) ? Size{h, w} : Size{w, h};
}

Image Image::withScale(double scale, ImageOrientation orientation) const {
    if (!pixels_ || !validScale(scale))
        return *this;
    return Image(pixels_, scale, orientation);
}

Image Image::upright() const {
    if (!pixels_ || orientation_ == ImageOrientation::Up)
        return *this;
    int w = pixels_->width, h = pixels_->height;
    bool swap = swapsAxes(orientation_);
    int outW = swap ? h : w, outH = swap ? w : h;
    // Map each upright pixel centre back into the bitmap: an exact permutation.
    AffineTransform back = orientationTransform(orientation_, w, h).inverted();
    std::vector<std::uint8_t> out(std::size_t(outW) * outH * 4);
    for (int y = 0; y < outH; ++y) {
        for (int x = 0; x < outW; ++x) {
            Point src = back.apply(Point{x + 0.5, y + 0.5});
            int u = int(std::floor(src.x)), v = int(std::floor(src.y));
            const std::uint8_t* s = pixels_->data.data() + std::size_t(v) * pixels_->stride + u * 4;
            std::copy(s, s + 4, out.data() + (std::size_t(y) * outW + x) * 4);
        }
    }
    return fromNativePixels(outW, outH, outW * 4, std::move(out), scale_, ImageOrientation::Up);
}

Rgba8 Image::pixel(int x, int y) const {
    if (!pixels_ || x < 0 || y < 0 || x >= pixels_->width || y >= pixels_->height)
        return {};
    const std::uint8_t* p = pixels_->data.data() + std::size_t(y) * pixels_->stride + x * 4;
    return {p[kR], p[kG], p[kB], p[kA]};
}

std::vector<std::uint8_t> Image::rgbaPixels() const {
    if (!pixels_)
        return {};
    std::vector<std::uint8_t> out(std::size_t(pixels_->width) * pixels_->height * 4);
    std::uint8_t* dst = out.data();
    for (int y = 0; y < pixels_->height; ++y) {
        const std::uint8_t* src = pixels_->data.data() + std::size_t(y) * pixels_->stride;
        for (int x = 0; x < pixels_->width; ++x, src += 4, dst += 4) {
            dst[0] = src[kR];
            dst[1] = src[kG];
            dst[2] = src[kB];
            dst[3] = src[kA];
        }
    }
    return out;
}

std::vector<std::uint8_t> Image::straightRgbaPixels() const {
    auto out = rgbaPixels();
    for (std::size_t i = 0; i < out.size(); i += 4) {
        std::uint8_t a = out[i + 3];
        out[i] = unpremultiply(out[i], a);
        out[i + 1] = unpremultiply(out[i + 1], a);
        out[i + 2] = unpremultiply(out[i + 2], a);
    }
    return out;
}

const std::uint8_t* Image::nativeData() const { return pixels_ ? pixels_->data.data() : nullptr; }
int Image::nativeBytesPerRow() const { return pixels_ ? pixels_->stride : 0; }

std::optional<std::vector<std::uint8_t>> Image::jpegData(double quality) const {
    if (!pixels_)
        return std::nullopt;
    Image up = upright();
    return ImageCodec::encodeJpeg(
        {up.nativeData(), up.pixelWidth(), up.pixelHeight(), up.nativeBytesPerRow()}, quality);
}

std::optional<std::vector<std::uint8_t>> Image::pngData() const {
    if (!pixels_)
        return std::nullopt;
    Image up = upright();
    return ImageCodec::encodePng(
        {up.nativeData(), up.pixelWidth(), up.pixelHeight(), up.nativeBytesPerRow()});
}

} // namespace lumora::gfx
