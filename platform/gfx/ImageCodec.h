#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace lumora::gfx {

// Premultiplied native-order ARGB pixels (the layout Image keeps).
struct NativeBitmap {
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<std::uint8_t> data;
};

// Borrowed pixels in the same layout, for encoding.
struct NativeBitmapView {
    const std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

// PNG and JPEG reading and writing over libpng and TurboJPEG, and HEIC
// reading (see HeicCodec). Everything here takes outside bytes, so every
// length is checked before it is used.
class ImageCodec {
public:
    static std::optional<NativeBitmap> decode(std::span<const std::uint8_t> bytes);
    // The EXIF orientation code (1...8) of a JPEG, 1 when it has none. A
    // HEIC comes out of decode upright, so it has none here either.
    static int exifOrientation(std::span<const std::uint8_t> bytes);

    static std::optional<std::vector<std::uint8_t>> encodeJpeg(NativeBitmapView bitmap,
                                                               double quality);
    static std::optional<std::vector<std::uint8_t>> encodePng(NativeBitmapView bitmap);

    // Larger pictures are refused rather than risking memory on bad input.
    static constexpr std::int64_t maxPixels = 200'000'000;

private:
    static std::optional<NativeBitmap> decodePng(std::span<const std::uint8_t> bytes);
    static std::optional<NativeBitmap> decodeJpeg(std::span<const std::uint8_t> bytes);
};

} // namespace lumora::gfx
