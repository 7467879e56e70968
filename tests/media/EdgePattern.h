#pragma once

// A picture whose edges and middle carry two-pixel white lines on black,
// and the checks that a written movie kept every one of them in place:
// an odd size that is cut, stretched or shifted moves or loses a line.

#include "media/Asset.h"
#include "media/AssetReader.h"
#include "media/AssetReaderTrackOutput.h"
#include "media/AssetTrack.h"
#include "media/PixelBuffer.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace lumora::testing {

inline bool onEdgeLine(int at, int length) {
    int middle = length / 2;
    return at <= 1 || at >= length - 2 || at == middle || at == middle + 1;
}

// RGBA bytes of a width by height pattern.
inline std::vector<uint8_t> edgePatternRgba(int width, int height) {
    std::vector<uint8_t> rgba(size_t(width) * height * 4, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* pixel = &rgba[(size_t(y) * width + x) * 4];
            uint8_t level = onEdgeLine(x, width) || onEdgeLine(y, height) ? 255 : 0;
            pixel[0] = pixel[1] = pixel[2] = level;
            pixel[3] = 255;
        }
    }
    return rgba;
}

// The pattern as a picture to append: BGRA, or NV12 with neutral chroma.
inline std::shared_ptr<media::PixelBuffer> edgePatternPicture(int width, int height,
                                                              media::PixelFormat format) {
    auto picture = media::PixelBuffer::make(width, height, format);
    std::vector<uint8_t> rgba = edgePatternRgba(width, height);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = picture->planeData(0) + size_t(y) * picture->bytesPerRow(0);
        for (int x = 0; x < width; ++x) {
            const uint8_t* pixel = &rgba[(size_t(y) * width + x) * 4];
            if (format == media::PixelFormat::BGRA)
                std::copy(pixel, pixel + 4, row + x * 4); // grey: the same in either order
            else
                row[x] = pixel[0];
        }
    }
    if (format == media::PixelFormat::NV12FullRange) {
        for (int y = 0; y < picture->planeHeight(1); ++y)
            std::fill_n(picture->planeData(1) + size_t(y) * picture->bytesPerRow(1),
                        picture->planeWidth(1) * 2, 128);
    }
    return picture;
}

struct LumaPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> luma;
    int at(int x, int y) const { return luma[size_t(y) * width + x]; }
};

// The first decoded picture of the movie's last video track, as full-range luma.
inline LumaPicture firstLuma(const foundation::Url& url) {
    auto asset = media::Asset::make(url);
    auto reader = media::AssetReader::make(asset);
    EXPECT_TRUE(reader.ok());
    LumaPicture picture;
    if (!reader.ok() || asset->tracks(media::MediaType::Video).empty())
        return picture;
    auto output = media::AssetReaderTrackOutput::make(asset->tracks(media::MediaType::Video).back(),
                                                      media::ReaderOutputSettings{});
    reader.value()->addOutput(output);
    if (!reader.value()->startReading())
        return picture;
    auto sample = output->copyNextSampleBuffer();
    if (!sample || !sample->imageBuffer())
        return picture;
    const auto& image = *sample->imageBuffer();
    picture.width = image.width();
    picture.height = image.height();
    for (int y = 0; y < image.height(); ++y) {
        const uint8_t* row = image.planeData(0) + size_t(y) * image.bytesPerRow(0);
        picture.luma.insert(picture.luma.end(), row, row + image.width());
    }
    return picture;
}

// The decoded picture is the pattern of `width` by `height` in its top
// left corner, an odd edge padded to even by repeating its last line.
inline void expectEdgePatternKept(const LumaPicture& picture, int width, int height) {
    ASSERT_EQ(picture.width, (width + 1) & ~1);
    ASSERT_EQ(picture.height, (height + 1) & ~1);
    auto expectLevel = [&](int x, int y, bool bright) {
        if (bright)
            EXPECT_GT(picture.at(x, y), 170) << "at " << x << "," << y;
        else
            EXPECT_LT(picture.at(x, y), 85) << "at " << x << "," << y;
    };
    int row = height / 4;
    for (int x = 0; x < picture.width; ++x)
        expectLevel(x, row, onEdgeLine(std::min(x, width - 1), width));
    int column = width / 4;
    for (int y = 0; y < picture.height; ++y)
        expectLevel(column, y, onEdgeLine(std::min(y, height - 1), height));
}

} // namespace lumora::testing
