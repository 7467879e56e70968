#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace lumora::media {

// Pixel formats by their four-character codes.
enum class PixelFormat : uint32_t {
    // '420f': bi-planar 4:2:0 Y'CbCr, 8 bits, full range (a Y plane, then
    // an interleaved CbCr plane at half width and height).
    NV12FullRange = 0x34323066,
    // '420v': the same layout in video range (luma 16-235, chroma 16-240),
    // as most video is coded: decoded pictures pass through unconverted.
    NV12VideoRange = 0x34323076,
    // 'BGRA': one plane, 8 bits per channel, alpha last, not premultiplied
    // (opaque for decoded video).
    BGRA = 0x42475241,
};

constexpr bool isBiPlanar(PixelFormat format) {
    return format == PixelFormat::NV12FullRange || format == PixelFormat::NV12VideoRange;
}

// Whether samples span 0-255; BGRA does.
constexpr bool isFullRange(PixelFormat format) {
    return format != PixelFormat::NV12VideoRange;
}

// The bi-planar format of that range.
constexpr PixelFormat nv12Format(bool fullRange) {
    return fullRange ? PixelFormat::NV12FullRange : PixelFormat::NV12VideoRange;
}

// One decoded picture in memory: planes with row strides, owned here.
class PixelBuffer {
public:
    // Nothing for an empty or absurd size.
    static std::shared_ptr<PixelBuffer> make(int width, int height, PixelFormat format);

    int width() const { return width_; }
    int height() const { return height_; }
    PixelFormat pixelFormat() const { return format_; }
    int planeCount() const { return isBiPlanar(format_) ? 2 : 1; }
    uint8_t* planeData(int plane) { return storage_.get() + offset_[plane]; }
    const uint8_t* planeData(int plane) const { return storage_.get() + offset_[plane]; }
    int bytesPerRow(int plane) const { return stride_[plane]; }
    int planeWidth(int plane) const;
    int planeHeight(int plane) const;
    // Bytes held by the picture.
    size_t byteSize() const { return size_; }

    PixelBuffer(int width, int height, PixelFormat format, std::nullptr_t);

private:
    struct Free {
        void operator()(uint8_t* p) const;
    };
    int width_;
    int height_;
    PixelFormat format_;
    int stride_[2] = {};
    size_t offset_[2] = {};
    size_t size_ = 0;
    std::unique_ptr<uint8_t, Free> storage_;
};

} // namespace lumora::media
