/*
 * Allocates one aligned block per picture and lays out its planes. NV12 gets a luma plane followed
 * by an interleaved chroma plane of half height; BGRA gets one plane of four bytes per pixel.
 */
#include "media/PixelBuffer.h"

#include "media/PictureMemory.h"

#include <cstdlib>

namespace lumora::media {

namespace {

constexpr int Alignment = 64; // wide enough for any SIMD row loop

int aligned(int bytes) {
    return (bytes + Alignment - 1) / Alignment * Alignment;
}

} // namespace

void PixelBuffer::Free::operator()(uint8_t* p) const {
    std::free(p);
}

std::shared_ptr<PixelBuffer> PixelBuffer::make(int width, int height, PixelFormat format) {
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return nullptr;
    PictureMemory::returnLargeBlocksWhenFreed();
    auto buffer = std::make_shared<PixelBuffer>(width, height, format, nullptr);
    if (!buffer->storage_)
        return nullptr;
    return buffer;
}

PixelBuffer::PixelBuffer(int width, int height, PixelFormat format, std::nullptr_t)
    : width_(width), height_(height), format_(format) {
    if (isBiPlanar(format)) {
        stride_[0] = aligned(width);
        // Chroma rows hold one Cb,Cr pair per two pixels, so odd widths round up: width 1921 gives
        // 1922 bytes, padded to 1984.
        stride_[1] = aligned((width + 1) / 2 * 2);
        offset_[1] = size_t(stride_[0]) * height;
        // The chroma plane has (height+1)/2 rows, e.g. 540 for height 1080 and 541 for height
        // 1081.
        size_ = offset_[1] + size_t(stride_[1]) * ((height + 1) / 2);
    } else {
        stride_[0] = aligned(width * 4);
        size_ = size_t(stride_[0]) * height;
    }
    storage_.reset(static_cast<uint8_t*>(
        std::aligned_alloc(Alignment, (size_ + Alignment - 1) / Alignment * Alignment)));
}

int PixelBuffer::planeWidth(int plane) const {
    return plane == 0 ? width_ : (width_ + 1) / 2;
}

int PixelBuffer::planeHeight(int plane) const {
    return plane == 0 ? height_ : (height_ + 1) / 2;
}

} // namespace lumora::media
