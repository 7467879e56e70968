/*
 * Decodes PNG, JPEG and HEIC bytes into premultiplied native-order bitmaps, reads a JPEG's EXIF
 * orientation, and encodes such bitmaps back to JPEG or PNG. decode looks at the leading bytes to
 * pick a reader. Each reader checks the header's size against maxPixels before it allocates, then
 * has libpng or TurboJPEG write straight into the bitmap's buffer and fixes alpha or colour in
 * place afterwards. Library handles are held by small RAII owners, so every early return frees
 * them. orientationInTiff walks only the first IFD of an EXIF block and checks bounds before each
 * read.
 */
#include "gfx/ImageCodec.h"

#include "gfx/HeicCodec.h"
#include "gfx/PixelConversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <png.h>
#include <turbojpeg.h>

namespace lumora::gfx {
namespace {

// Lets a unique_ptr call tjDestroy on the TurboJPEG handle on every return path of decodeJpeg and
// encodeJpeg.
struct TjDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using TjHandle = std::unique_ptr<void, TjDeleter>;

// TurboJPEG allocates the compressed output buffer itself, so that buffer goes back to it through
// tjFree, not delete.
struct TjBufferDeleter {
    void operator()(unsigned char* buffer) const { tjFree(buffer); }
};

// Owns a libpng simplified-API control struct. The version must be set before any begin_read or
// write call, and the destructor's png_image_free releases whatever libpng attached on any return
// path. Copying is deleted so that this state is freed only once.
struct PngImage {
    png_image image{};
    PngImage() { image.version = PNG_IMAGE_VERSION; }
    ~PngImage() { png_image_free(&image); }
    PngImage(const PngImage&) = delete;
    PngImage& operator=(const PngImage&) = delete;
};

// Library pixel formats whose bytes match Image's native word, so the libraries read and write the
// bitmap buffer directly. On little-endian machines that is B, G, R, A, and the no-alpha form
// reads the same layout and ignores the fourth byte.
constexpr png_uint_32 nativePngFormat = nativeIsLittle ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
constexpr TJPF nativeTjFormat = nativeIsLittle ? TJPF_BGRA : TJPF_ARGB;
constexpr TJPF nativeTjFormatNoAlpha = nativeIsLittle ? TJPF_BGRX : TJPF_XRGB;

// The 64-bit product cannot overflow for int-sized dimensions; for example 20000 x 20000 gives
// 400,000,000, which is over maxPixels and is refused.
bool sizeAcceptable(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width * height <= ImageCodec::maxPixels;
}

// The byte order comes from the TIFF header: 'MM' is big-endian, 'II' little-endian.
std::uint16_t read16(const std::uint8_t* p, bool bigEndian) {
    return bigEndian ? std::uint16_t(p[0] << 8 | p[1]) : std::uint16_t(p[1] << 8 | p[0]);
}

std::uint32_t read32(const std::uint8_t* p, bool bigEndian) {
    return bigEndian ? std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 |
                           std::uint32_t(p[2]) << 8 | p[3]
                     : std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 |
                           std::uint32_t(p[1]) << 8 | p[0];
}

// Orientation tag (0x0112) of IFD0 inside a TIFF block, 1 when absent.
int orientationInTiff(std::span<const std::uint8_t> tiff) {
    if (tiff.size() < 8)
        return 1;
    bool big;
    if (tiff[0] == 'M' && tiff[1] == 'M')
        big = true;
    else if (tiff[0] == 'I' && tiff[1] == 'I')
        big = false;
    else
        return 1;
    // The IFD0 offset is counted from the start of the TIFF block; the test is written so that the
    // subtraction cannot wrap when the offset lies past the end.
    std::uint32_t ifd = read32(tiff.data() + 4, big);
    if (ifd > tiff.size() || tiff.size() - ifd < 2)
        return 1;
    std::uint16_t count = read16(tiff.data() + ifd, big);
    // Each IFD entry is 12 bytes: tag (2), type (2), count (4), value (4). A SHORT value sits in
    // the first two bytes of the value field, hence e + 8.
    for (std::uint32_t i = 0; i < count; ++i) {
        std::size_t entry = ifd + 2 + std::size_t(i) * 12;
        // A count that claims more entries than the block holds ends the search at the first entry
        // that would run past the end.
        if (entry + 12 > tiff.size())
            return 1;
        const std::uint8_t* e = tiff.data() + entry;
        if (read16(e, big) != 0x0112)
            continue;
        // Type 3 is SHORT; any other type for this tag reads as no orientation.
        if (read16(e + 2, big) != 3) // SHORT
            return 1;
        int code = read16(e + 8, big);
        // Codes outside 1...8 fall back to 1, the upright code.
        return code >= 1 && code <= 8 ? code : 1;
    }
    return 1;
}

} // namespace

// The PNG signature is tested first, then a JPEG start-of-image followed by a marker byte, then
// HEIC's own test. Unknown bytes, a failed reader, or a bad_alloc from any reader all give
// nullopt.
std::optional<NativeBitmap> ImageCodec::decode(std::span<const std::uint8_t> bytes) {
    static const std::uint8_t pngSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    try {
        if (bytes.size() >= 8 && std::memcmp(bytes.data(), pngSignature, 8) == 0)
            return decodePng(bytes);
        if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
            return decodeJpeg(bytes);
        if (HeicCodec::recognises(bytes))
            return HeicCodec::decode(bytes);
    } catch (const std::bad_alloc&) {
        // A header may promise more pixels than this machine can hold.
    }
    return std::nullopt;
}

// begin_read parses only the header, so the size is checked before any pixel memory is allocated.
// Setting format makes libpng convert every colour type to 8-bit native-order pixels with alpha,
// in rows exactly width * 4 bytes apart.
std::optional<NativeBitmap> ImageCodec::decodePng(std::span<const std::uint8_t> bytes) {
    PngImage png;
    if (!png_image_begin_read_from_memory(&png.image, bytes.data(), bytes.size()))
        return std::nullopt;
    if (!sizeAcceptable(png.image.width, png.image.height))
        return std::nullopt;
    png.image.format = nativePngFormat;
    NativeBitmap bitmap;
    bitmap.width = int(png.image.width);
    bitmap.height = int(png.image.height);
    bitmap.stride = bitmap.width * 4;
    bitmap.data.resize(std::size_t(bitmap.stride) * bitmap.height);
    if (!png_image_finish_read(&png.image, nullptr, bitmap.data.data(), bitmap.stride, nullptr))
        return std::nullopt;
    // The simplified reader gives straight alpha; we keep premultiplied.
    for (std::size_t i = 0; i < bitmap.data.size(); i += 4) {
        std::uint8_t* p = &bitmap.data[i];
        std::uint8_t a = p[kA];
        // Opaque pixels are already equal to their premultiplied form, so they are skipped.
        if (a == 255)
            continue;
        p[kR] = premultiply(p[kR], a);
        p[kG] = premultiply(p[kG], a);
        p[kB] = premultiply(p[kB], a);
    }
    return bitmap;
}

// The header read gives the size and colourspace first, so oversized pictures are refused before
// the buffer is allocated. Plain JPEGs are decompressed straight into native order with the
// accurate DCT. CMYK and YCCK files take the separate branch below.
std::optional<NativeBitmap> ImageCodec::decodeJpeg(std::span<const std::uint8_t> bytes) {
    TjHandle tj(tjInitDecompress());
    if (!tj)
        return std::nullopt;
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    auto* data = bytes.data();
    auto size = static_cast<unsigned long>(bytes.size());
    if (tjDecompressHeader3(tj.get(), data, size, &width, &height, &subsampling, &colorspace) != 0)
        return std::nullopt;
    if (!sizeAcceptable(width, height))
        return std::nullopt;
    NativeBitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.stride = width * 4;
    bitmap.data.resize(std::size_t(bitmap.stride) * height);
    // Warnings (a truncated file, say) still leave a usable picture.
    auto succeeded = [&](int rc) { return rc == 0 || tjGetErrorCode(tj.get()) == TJERR_WARNING; };
    // The four CMYK bytes land at offsets 0 to 3 and are converted in place. All four are read
    // into locals before any write, because kR..kA name the same offsets in another order. Since
    // the stored values are inverted, each channel times K gives the colour: C=255, K=128 gives
    // (32640 + 127) / 255 = 128.
    if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK) {
        // TurboJPEG only hands CMYK out as CMYK; these files store it inverted.
        if (!succeeded(tjDecompress2(tj.get(), data, size, bitmap.data.data(), width, bitmap.stride,
                                     height, TJPF_CMYK, TJFLAG_ACCURATEDCT)))
            return std::nullopt;
        for (std::size_t i = 0; i < bitmap.data.size(); i += 4) {
            std::uint8_t* p = &bitmap.data[i];
            unsigned c = p[0], m = p[1], y = p[2], k = p[3];
            p[kR] = std::uint8_t((c * k + 127) / 255);
            p[kG] = std::uint8_t((m * k + 127) / 255);
            p[kB] = std::uint8_t((y * k + 127) / 255);
            // The result is opaque, so it needs no premultiplying.
            p[kA] = 255;
        }
        return bitmap;
    }
    if (!succeeded(tjDecompress2(tj.get(), data, size, bitmap.data.data(), width, bitmap.stride,
                                 height, nativeTjFormat, TJFLAG_ACCURATEDCT)))
        return std::nullopt;
    return bitmap;
}

// Walks the JPEG marker segments after the start-of-image marker. Each segment is 0xFF, a marker
// byte, then a big-endian length that counts its own two bytes. The first APP1 segment that starts
// with the Exif header decides the answer. Start-of-scan, end-of-image, a stray non-0xFF byte, or
// a length that runs past the end all give 1.
int ImageCodec::exifOrientation(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return 1;
    std::size_t pos = 2;
    while (pos + 4 <= bytes.size()) {
        if (bytes[pos] != 0xFF)
            return 1;
        std::uint8_t marker = bytes[pos + 1];
        // With 0xFF 0xFF, advancing one byte lets the second 0xFF be read as the start of the
        // marker.
        if (marker == 0xFF) { // fill byte
            ++pos;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) // image data starts: no more headers
            return 1;
        std::size_t length = std::size_t(bytes[pos + 2]) << 8 | bytes[pos + 3];
        // A length under 2 cannot cover its own field. For example, a segment at pos 2 with length
        // 16 needs the bytes up to offset 20.
        if (length < 2 || pos + 2 + length > bytes.size())
            return 1;
        auto segment = bytes.subspan(pos + 4, length - 2);
        static const std::uint8_t exifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
        if (marker == 0xE1 && segment.size() >= 6 &&
            std::memcmp(segment.data(), exifHeader, 6) == 0)
            return orientationInTiff(segment.subspan(6));
        // Skips the two marker bytes plus the whole segment, including its length field.
        pos += 2 + length;
    }
    return 1;
}

std::optional<std::vector<std::uint8_t>> ImageCodec::encodeJpeg(NativeBitmapView bitmap,
                                                                double quality) {
    if (bitmap.width <= 0 || bitmap.height <= 0)
        return std::nullopt;
    TjHandle tj(tjInitCompress());
    if (!tj)
        return std::nullopt;
    if (!std::isfinite(quality))
        quality = 1;
    // Non-finite quality reads as 1. The value is clamped to 0...1, scaled and rounded, then kept
    // within TurboJPEG's 1...100: 0 gives 1, 0.5 gives 50 (4:2:0), and 0.9 gives 90 (4:4:4).
    int q = std::clamp(int(std::lround(std::clamp(quality, 0.0, 1.0) * 100)), 1, 100);
    // Full chroma at the top qualities, where colour edges are expected sharp.
    int subsampling = q >= 90 ? TJSAMP_444 : TJSAMP_420;
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    // Premultiplied pixels read without alpha are the picture over black.
    int rc = tjCompress2(tj.get(), bitmap.data, bitmap.width, bitmap.stride, bitmap.height,
                         nativeTjFormatNoAlpha, &out, &outSize, subsampling, q, TJFLAG_ACCURATEDCT);
    // The buffer is taken over before rc is checked, so TurboJPEG's allocation is freed on failure
    // too.
    std::unique_ptr<unsigned char, TjBufferDeleter> owned(out);
    if (rc != 0 || !out)
        return std::nullopt;
    return std::vector<std::uint8_t>(out, out + outSize);
}

std::optional<std::vector<std::uint8_t>> ImageCodec::encodePng(NativeBitmapView bitmap) {
    if (bitmap.width <= 0 || bitmap.height <= 0)
        return std::nullopt;
    // libpng's simplified writer takes straight alpha, so the rows are unpremultiplied into a
    // tightly packed copy that drops the source stride.
    std::vector<std::uint8_t> straight(std::size_t(bitmap.width) * 4 * bitmap.height);
    for (int y = 0; y < bitmap.height; ++y) {
        const std::uint8_t* src = bitmap.data + std::size_t(y) * bitmap.stride;
        std::uint8_t* dst = straight.data() + std::size_t(y) * bitmap.width * 4;
        for (int x = 0; x < bitmap.width; ++x, src += 4, dst += 4) {
            std::uint8_t a = src[kA];
            dst[kR] = unpremultiply(src[kR], a);
            dst[kG] = unpremultiply(src[kG], a);
            dst[kB] = unpremultiply(src[kB], a);
            dst[kA] = a;
        }
    }
    PngImage png;
    png.image.width = png_uint_32(bitmap.width);
    png.image.height = png_uint_32(bitmap.height);
    png.image.format = nativePngFormat;
    png_alloc_size_t size = 0;
    // With a null buffer this first call only reports the bytes needed in size. The second call
    // writes into a vector of that length, and the resize keeps the length it reports having
    // written.
    if (!png_image_write_to_memory(&png.image, nullptr, &size, 0, straight.data(), bitmap.width * 4,
                                   nullptr))
        return std::nullopt;
    std::vector<std::uint8_t> out(size);
    if (!png_image_write_to_memory(&png.image, out.data(), &size, 0, straight.data(),
                                   bitmap.width * 4, nullptr))
        return std::nullopt;
    out.resize(size);
    return out;
}

} // namespace lumora::gfx
