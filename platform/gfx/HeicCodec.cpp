/*
 * Decodes HEIC/HEIF bytes through libheif into a premultiplied native bitmap. decode first checks
 * the file type, reads the container into a context without copying the bytes, and checks the
 * primary image's size before decoding, so an oversized picture is refused before its pixels are
 * allocated. The decoded interleaved RGBA plane is then repacked row by row into a tightly packed
 * native bitmap. Each colour is premultiplied unless libheif reports the plane already is. Handle
 * and picture are declared after the context, so their owners release them before it.
 */
#include "gfx/HeicCodec.h"

#include "gfx/HeifHandles.h"
#include "gfx/PixelConversion.h"

#include <algorithm>
#include <climits>

namespace lumora::gfx {
namespace {

using heif::succeeded;

bool sizeAcceptable(std::int64_t width, std::int64_t height) {
    // The product is taken in 64 bits so it cannot overflow: 50000 × 50000 is 2.5 billion, past
    // INT_MAX, yet still compares correctly against maxPixels.
    return width > 0 && height > 0 && width * height <= ImageCodec::maxPixels;
}

std::optional<heif::ImageHandle> primaryImage(heif_context* context,
                                              std::span<const std::uint8_t> bytes) {
    // Without a copy, libheif reads straight from bytes, so the span must stay valid for as long
    // as the context is used; decode's scope keeps it so.
    if (!succeeded(heif_context_read_from_memory_without_copy(context, bytes.data(), bytes.size(),
                                                              nullptr)))
        return std::nullopt;
    heif_image_handle* handle = nullptr;
    if (!succeeded(heif_context_get_primary_image_handle(context, &handle)))
        return std::nullopt;
    return heif::ImageHandle(handle);
}

// Decoded with the container's transformations applied (libheif's
// default), and deeper samples brought down to 8 bits.
std::optional<heif::Image> decodedRgba(const heif_image_handle* handle) {
    heif::DecodingOptions options(heif_decoding_options_alloc());
    if (!options)
        return std::nullopt;
    options->convert_hdr_to_8bit = 1;
    heif_image* picture = nullptr;
    if (!succeeded(heif_decode_image(handle, &picture, heif_colorspace_RGB,
                                     heif_chroma_interleaved_RGBA, options.get())))
        return std::nullopt;
    return heif::Image(picture);
}

// Interleaved R, G, B, A rows into native premultiplied pixels.
NativeBitmap nativeFrom(const std::uint8_t* rows, int stride, int width, int height,
                        bool premultiplied) {
    NativeBitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    // Output rows are tightly packed whatever the input stride, which may carry padding past width
    // × 4 bytes.
    bitmap.stride = width * 4;
    bitmap.data.resize(std::size_t(bitmap.stride) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = rows + std::size_t(y) * std::size_t(stride);
        std::uint8_t* out = bitmap.data.data() + std::size_t(y) * std::size_t(bitmap.stride);
        for (int x = 0; x < width; ++x, in += 4, out += 4) {
            std::uint8_t a = in[3];
            // Premultiplying leaves opaque pixels unchanged, so they and input that is already
            // premultiplied are copied as they are.
            bool keep = premultiplied || a == 255;
            out[kR] = keep ? in[0] : premultiply(in[0], a);
            out[kG] = keep ? in[1] : premultiply(in[1], a);
            out[kB] = keep ? in[2] : premultiply(in[2], a);
            out[kA] = a;
        }
    }
    return bitmap;
}

} // namespace

bool HeicCodec::recognises(std::span<const std::uint8_t> bytes) {
    // heif_check_filetype takes an int length, so larger spans are clamped to keep the count from
    // wrapping negative.
    int length = int(std::min<std::size_t>(bytes.size(), INT_MAX));
    return heif_check_filetype(bytes.data(), length) == heif_filetype_yes_supported;
}

std::optional<NativeBitmap> HeicCodec::decode(std::span<const std::uint8_t> bytes) {
    if (!recognises(bytes))
        return std::nullopt;
    heif::Context context(heif_context_alloc());
    if (!context)
        return std::nullopt;
    auto handle = primaryImage(context.get(), bytes);
    // The handle's size is the upright one, known before any pixel is made.
    if (!handle || !sizeAcceptable(heif_image_handle_get_width(handle->get()),
                                   heif_image_handle_get_height(handle->get())))
        return std::nullopt;
    auto picture = decodedRgba(handle->get());
    if (!picture)
        return std::nullopt;
    int width = heif_image_get_width(picture->get(), heif_channel_interleaved);
    int height = heif_image_get_height(picture->get(), heif_channel_interleaved);
    int stride = 0;
    const std::uint8_t* rows =
        heif_image_get_plane_readonly(picture->get(), heif_channel_interleaved, &stride);
    // The size is checked again on the decoded plane because the rows are read by it; a stride
    // under width × 4 would make each row read run into the next.
    if (!rows || !sizeAcceptable(width, height) || stride < width * 4)
        return std::nullopt;
    return nativeFrom(rows, stride, width, height,
                      heif_image_is_premultiplied_alpha(picture->get()) != 0);
}

} // namespace lumora::gfx
