/*
 * Builds, decodes, caches and exports images whose pixels live in a shared Pixels block (width,
 * height, stride and bytes in the native premultiplied order given by kR, kG, kB, kA), with a
 * scale and orientation kept per Image. Every constructor funnels through fromNativePixels, which
 * checks size, scale and buffer length before wrapping the bytes; copies with another scale or
 * orientation share the block. named caches decoded bundle images by path for the whole process,
 * and reduced keeps halved copies inside the block under its own mutex. Exports reorder to R, G,
 * B, A, and the encoders first bake the orientation in with upright.
 */
#include "gfx/Image.h"

#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "gfx/ImageCodec.h"
#include "gfx/PixelConversion.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

namespace lumora::gfx {
namespace {

bool validScale(double scale) {
    return std::isfinite(scale) && scale > 0;
}

bool acceptableSize(int width, int height) {
    // The product is taken in 64 bits so two large ints cannot overflow before the comparison.
    return width > 0 && height > 0 && std::int64_t(width) * height <= ImageCodec::maxPixels;
}

// RGBA bytes, each colour channel made premultiplied by `toPremultiplied`,
// in the native layout; empty when the input does not fit the size.
template <typename Channel>
std::optional<std::vector<std::uint8_t>> nativeFromRgba(int width, int height, double scale,
                                                        std::span<const std::uint8_t> rgba,
                                                        Channel toPremultiplied) {
    // The input must be exactly width × height × 4 tightly packed bytes: a 2 × 3 picture needs 24,
    // and 23 or 25 is refused.
    if (!acceptableSize(width, height) || !validScale(scale) ||
        rgba.size() != std::size_t(width) * height * 4)
        return std::nullopt;
    std::vector<std::uint8_t> data(rgba.size());
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        std::uint8_t a = rgba[i + 3];
        data[i + kR] = toPremultiplied(rgba[i], a);
        data[i + kG] = toPremultiplied(rgba[i + 1], a);
        data[i + kB] = toPremultiplied(rgba[i + 2], a);
        data[i + kA] = a;
    }
    return data;
}

} // namespace

Image Image::fromPixels(int width, int height, std::span<const std::uint8_t> rgba, double scale,
                        ImageOrientation orientation) {
    // Clamp so bad input can never hold a colour brighter than its alpha.
    auto data = nativeFromRgba(width, height, scale, rgba,
                               [](std::uint8_t c, std::uint8_t a) { return std::min(c, a); });
    if (!data)
        return {};
    return fromNativePixels(width, height, width * 4, std::move(*data), scale, orientation);
}

Image Image::fromStraightPixels(int width, int height, std::span<const std::uint8_t> rgba,
                                double scale, ImageOrientation orientation) {
    auto data = nativeFromRgba(width, height, scale, rgba, premultiply);
    if (!data)
        return {};
    return fromNativePixels(width, height, width * 4, std::move(*data), scale, orientation);
}

Image Image::fromNativePixels(int width, int height, int bytesPerRow,
                              std::vector<std::uint8_t> argb, double scale,
                              ImageOrientation orientation) {
    // The last row needs only width × 4 bytes, not a full stride: width 10, stride 48 and height 3
    // need 48 × 2 + 40 = 136 bytes. The stride must be a multiple of 4 so every row starts on a
    // whole pixel.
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

std::optional<std::vector<std::uint8_t>> Image::releasePixels(Image&& image) {
    // Refused when the image is empty or another Image still shares the block, since taking the
    // bytes would change what that holder sees. On success the image is left empty, and the bytes
    // come back in the native layout with the block's stride.
    if (!image.pixels_ || image.pixels_.use_count() != 1)
        return std::nullopt;
    // The last holder: nobody can see the pixels change any more. Taking
    // and dropping a reference reads the count with acquire ordering, so
    // what the others did with the pixels before letting go is visible here
    // (a fence would do as much, but thread checkers do not model fences).
    { auto synchronise = image.pixels_; }
    // The block is held as const because shared images must not change; casting that away is
    // allowed here only because no other holder is left.
    auto& pixels = const_cast<Pixels&>(*image.pixels_);
    std::vector<std::uint8_t> data = std::move(pixels.data);
    image.pixels_.reset();
    return data;
}

std::optional<Image> Image::decode(std::span<const std::uint8_t> bytes, double scale,
                                   OrientationHandling handling) {
    auto bitmap = ImageCodec::decode(bytes);
    if (!bitmap)
        return std::nullopt;
    // The EXIF orientation is read from the same bytes and kept as metadata; the bitmap itself
    // stays as stored.
    auto orientation = orientationFromExif(ImageCodec::exifOrientation(bytes));
    Image image =
        fromNativePixels(bitmap->width, bitmap->height, bitmap->stride, std::move(bitmap->data),
                         validScale(scale) ? scale : 1, orientation);
    if (image.isEmpty())
        return std::nullopt;
    // Apply bakes the orientation into a new Up bitmap; otherwise the stored bitmap is returned
    // with its orientation.
    return handling == OrientationHandling::Apply ? image.upright() : image;
}

std::optional<Image> Image::named(const std::string& name) {
    return named(name, foundation::Bundle::main());
}

std::optional<Image> Image::named(const std::string& name, const foundation::Bundle& bundle) {
    // Icons, stickers and the filter strip's sample (asked for once per
    // button) stay decoded for the life of the process; a full-screen
    // picture (a background) only while someone holds it, or a screen that
    // showed it once would keep its megabytes after it has gone.
    constexpr std::size_t keptForGoodBelow = std::size_t(4) << 20;
    struct Cached {
        std::weak_ptr<const Pixels> pixels;
        std::shared_ptr<const Pixels> keptForGood; // small pictures only
        double scale = 1;
        ImageOrientation orientation = ImageOrientation::Up;
    };
    static std::mutex mutex;
    static std::map<std::string, Cached> cache; // by file path
    // The bundle chooses the file and its scale for the name, and the cache is keyed by path, so
    // names that resolve to one path share an entry.
    auto file = bundle.imageFile(name);
    if (!file)
        return std::nullopt;
    const std::string& path = file->url.path();
    {
        std::lock_guard lock(mutex);
        if (auto it = cache.find(path); it != cache.end()) {
            // An entry whose pixels have all been released no longer locks, and the file is
            // decoded again below.
            if (auto pixels = it->second.pixels.lock())
                return Image(std::move(pixels), it->second.scale, it->second.orientation);
        }
    }
    // Decoding happens outside the lock so other lookups are not held up; two threads that miss at
    // once may both decode, and the later insert replaces the earlier entry.
    auto image = fromFile(path, file->scale);
    if (!image)
        return std::nullopt;
    Cached entry{image->pixels_, nullptr, image->scale_, image->orientation_};
    // At 4 bytes per pixel, 1000 × 1000 (4,000,000 bytes) is kept for good, while 1024 × 1024
    // (exactly 4 MiB) is not, since it is not below the limit.
    if (image->pixels_ && image->pixels_->data.size() < keptForGoodBelow)
        entry.keptForGood = image->pixels_;
    std::lock_guard lock(mutex);
    cache.insert_or_assign(path, std::move(entry));
    return image;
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

int Image::pixelWidth() const {
    return pixels_ ? pixels_->width : 0;
}
int Image::pixelHeight() const {
    return pixels_ ? pixels_->height : 0;
}

Size Image::size() const {
    if (!pixels_)
        return {};
    // Points are pixels divided by scale, swapped when the orientation swaps the axes: a 300 × 200
    // bitmap at scale 2 with such an orientation measures 100 × 150 points.
    double w = pixels_->width / scale_;
    double h = pixels_->height / scale_;
    return swapsAxes(orientation_) ? Size{h, w} : Size{w, h};
}

Image Image::withScale(double scale, ImageOrientation orientation) const {
    // An invalid scale returns the image unchanged, old orientation included; otherwise the new
    // image shares the same pixel block.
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

namespace {

// Averages pixel pairs along one axis (the last pixel of an odd run stands
// alone). Premultiplied values average correctly.
std::vector<std::uint8_t> halve(const std::uint8_t* src, int w, int h, int stride, bool alongX,
                                int& outW, int& outH) {
    // Odd runs round up: a width of 5 gives 3, and the third output pixel averages pixel 4 with
    // itself.
    outW = alongX ? (w + 1) / 2 : w;
    outH = alongX ? h : (h + 1) / 2;
    std::vector<std::uint8_t> out(std::size_t(outW) * outH * 4);
    for (int y = 0; y < outH; ++y) {
        std::uint8_t* dst = out.data() + std::size_t(y) * outW * 4;
        if (alongX) {
            const std::uint8_t* row = src + std::size_t(y) * stride;
            for (int x = 0; x < outW; ++x) {
                const std::uint8_t* a = row + std::size_t(2 * x) * 4;
                const std::uint8_t* b = 2 * x + 1 < w ? a + 4 : a;
                for (int c = 0; c < 4; ++c)
                    dst[x * 4 + c] = std::uint8_t((a[c] + b[c] + 1) / 2);
            }
        } else {
            const std::uint8_t* a = src + std::size_t(2 * y) * stride;
            const std::uint8_t* b = 2 * y + 1 < h ? a + stride : a;
            for (int i = 0; i < outW * 4; ++i)
                dst[i] = std::uint8_t((a[i] + b[i] + 1) / 2);
        }
    }
    return out;
}

} // namespace

Image Image::reduced(int kx, int ky) const {
    // kx and ky count the halvings on each axis; when both are zero or negative, the image itself
    // is returned.
    if (!pixels_ || (kx <= 0 && ky <= 0))
        return *this;
    // The lock is held across the whole computation, so concurrent callers on one block wait and
    // then find the pair already cached.
    std::lock_guard lock(pixels_->reductionsMutex);
    for (const Reduction& r : pixels_->reductions)
        if (r.kx == kx && r.ky == ky)
            return Image(r.pixels, scale_, orientation_);
    std::vector<std::uint8_t> data;
    const std::uint8_t* src = pixels_->data.data();
    int w = pixels_->width, h = pixels_->height, stride = pixels_->stride;
    // Each round halves x, then y, as long as that axis still has rounds left and is wider than 1
    // pixel: 5 × 3 with kx 2 and ky 1 goes to 3 × 3, then 3 × 2, then 2 × 2.
    for (int i = 0; i < std::max(kx, ky); ++i) {
        for (bool alongX : {true, false}) {
            if ((alongX ? i >= kx : i >= ky) || (alongX ? w : h) <= 1)
                continue;
            int outW = 0, outH = 0;
            data = halve(src, w, h, stride, alongX, outW, outH);
            src = data.data();
            w = outW;
            h = outH;
            stride = w * 4;
        }
    }
    auto result = std::make_shared<Pixels>();
    result->width = w;
    result->height = h;
    result->stride = stride;
    // When no axis could be halved, the result copies the original bytes and keeps their stride.
    result->data = data.empty() ? pixels_->data : std::move(data);
    // The result is cached under the requested pair, so a later call with the same kx and ky
    // returns this block without recomputing it.
    pixels_->reductions.push_back({kx, ky, result});
    return Image(std::move(result), scale_, orientation_);
}

Rgba8 Image::pixel(int x, int y) const {
    // An empty image or a position out of range gives the default Rgba8; other values are the
    // stored premultiplied ones, read from the bitmap without its orientation.
    if (!pixels_ || x < 0 || y < 0 || x >= pixels_->width || y >= pixels_->height)
        return {};
    const std::uint8_t* p = pixels_->data.data() + std::size_t(y) * pixels_->stride + x * 4;
    return {p[kR], p[kG], p[kB], p[kA]};
}

std::vector<std::uint8_t> Image::rgbaPixels() const {
    if (!pixels_)
        return {};
    // The output drops any stride padding and stays premultiplied, in the stored orientation.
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

const std::uint8_t* Image::nativeData() const {
    return pixels_ ? pixels_->data.data() : nullptr;
}
int Image::nativeBytesPerRow() const {
    return pixels_ ? pixels_->stride : 0;
}

std::optional<std::vector<std::uint8_t>> Image::jpegData(double quality) const {
    if (!pixels_)
        return std::nullopt;
    // The encoders get the upright bitmap, so the encoded pixels already show the picture upright.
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
