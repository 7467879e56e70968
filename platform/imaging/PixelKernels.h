#pragma once

// Internal to the imaging module: the pixel loops every filter is written
// with. Bitmaps are gfx::Image's native premultiplied ARGB32 rows; the
// loops are templates, so the per-pixel work inlines and nothing is called
// through a pointer per pixel. Rows are split across threads.

#include "foundation/RowBands.h"
#include "gfx/Image.h"
#include "gfx/PixelConversion.h"
#include "imaging/RunningRender.h"
#include "imaging/ScratchPixels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace lumora::imaging {

// A bitmap being written: tightly packed native rows.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> data;

    // Transparent black; the memory is reused when a video is being
    // filtered.
    Bitmap(int w, int h)
        : width(w), height(h), data(ScratchPixels::take(size_t(w) * size_t(h) * 4)) {}
    // For a loop that writes every pixel.
    static Bitmap forOverwrite(int w, int h) {
        return Bitmap(w, h, ScratchPixels::takeForOverwrite(size_t(w) * size_t(h) * 4));
    }
    std::uint8_t* row(int y) { return data.data() + size_t(y) * size_t(width) * 4; }
    gfx::Image toImage() && {
        return gfx::Image::fromNativePixels(width, height, width * 4, std::move(data));
    }

private:
    Bitmap(int w, int h, std::vector<std::uint8_t> bytes)
        : width(w), height(h), data(std::move(bytes)) {}
};

// A picture made inside a filter and done with: its memory goes back to the
// pool, so a video's next frame reuses it rather than mapping fresh pages.
inline void recycle(gfx::Image&& image) {
    ScratchPixels::give(std::move(image));
}

inline const std::uint8_t* imageRow(const gfx::Image& image, int y) {
    return image.nativeData() + size_t(y) * size_t(image.nativeBytesPerRow());
}

// Straight colour, each channel 0...1.
struct Rgb {
    float r = 0, g = 0, b = 0;
};

inline float clamp01(float v) {
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}
inline std::uint8_t toByte(float v) {
    return std::uint8_t(clamp01(v) * 255.0f + 0.5f);
}
inline float luminance(const Rgb& c) {
    return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
}
inline float smoothstep(float edge0, float edge1, float x) {
    float t = clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3 - 2 * t);
}
inline float mix(float a, float b, float t) {
    return a + (b - a) * t;
}

// byte / 255 for every byte: the very floats of the division, at the cost
// of a load.
inline constexpr std::array<float, 256> kByteUnits = [] {
    std::array<float, 256> units{};
    for (int i = 0; i < 256; ++i)
        units[size_t(i)] = float(i) / 255.0f;
    return units;
}();

inline Rgb readStraight(const std::uint8_t* p) {
    std::uint8_t a = p[gfx::kA];
    if (a == 255)
        return {kByteUnits[p[gfx::kR]], kByteUnits[p[gfx::kG]], kByteUnits[p[gfx::kB]]};
    return {kByteUnits[gfx::unpremultiply(p[gfx::kR], a)],
            kByteUnits[gfx::unpremultiply(p[gfx::kG], a)],
            kByteUnits[gfx::unpremultiply(p[gfx::kB], a)]};
}

inline void writeStraight(std::uint8_t* p, const Rgb& c, std::uint8_t a) {
    p[gfx::kA] = a;
    p[gfx::kR] = gfx::premultiply(toByte(c.r), a);
    p[gfx::kG] = gfx::premultiply(toByte(c.g), a);
    p[gfx::kB] = gfx::premultiply(toByte(c.b), a);
}

// out(x, y) from f(x, y, inputPixel, outputPixel), raw native pixels.
template <class F> gfx::Image mapPixels(const gfx::Image& in, int threads, F f) {
    Bitmap out = Bitmap::forOverwrite(in.pixelWidth(), in.pixelHeight());
    foundation::forEachRowBand(out.height, effectiveThreadCount(threads), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const std::uint8_t* src = imageRow(in, y);
            std::uint8_t* dst = out.row(y);
            for (int x = 0; x < out.width; ++x)
                f(x, y, src + x * 4, dst + x * 4);
        }
    });
    return std::move(out).toImage();
}

// Each pixel's straight colour through f(Rgb) -> Rgb; alpha is kept.
template <class F> gfx::Image mapColors(const gfx::Image& in, int threads, F f) {
    return mapPixels(in, threads, [&](int, int, const std::uint8_t* src, std::uint8_t* dst) {
        writeStraight(dst, f(readStraight(src)), src[gfx::kA]);
    });
}

using ChannelLut = std::array<std::uint8_t, 256>;

template <class F> ChannelLut makeLut(F curve) {
    ChannelLut lut{};
    for (int i = 0; i < 256; ++i)
        lut[size_t(i)] = toByte(curve(i / 255.0f));
    return lut;
}

// Exact per-channel tables on straight colour; opaque pixels go straight
// through the tables, so an identity table gives the input back bit for bit.
inline gfx::Image applyChannelLuts(const gfx::Image& in, int threads, const ChannelLut& red,
                                   const ChannelLut& green, const ChannelLut& blue) {
    return mapPixels(in, threads, [&](int, int, const std::uint8_t* src, std::uint8_t* dst) {
        std::uint8_t a = src[gfx::kA];
        dst[gfx::kA] = a;
        if (a == 255) {
            dst[gfx::kR] = red[src[gfx::kR]];
            dst[gfx::kG] = green[src[gfx::kG]];
            dst[gfx::kB] = blue[src[gfx::kB]];
            return;
        }
        dst[gfx::kR] = gfx::premultiply(red[gfx::unpremultiply(src[gfx::kR], a)], a);
        dst[gfx::kG] = gfx::premultiply(green[gfx::unpremultiply(src[gfx::kG], a)], a);
        dst[gfx::kB] = gfx::premultiply(blue[gfx::unpremultiply(src[gfx::kB], a)], a);
    });
}

// A 3x3 colour matrix, rows giving r, g, b.
using ColorMatrix = std::array<float, 9>;

inline Rgb multiply(const ColorMatrix& m, const Rgb& c) {
    return {m[0] * c.r + m[1] * c.g + m[2] * c.b, m[3] * c.r + m[4] * c.g + m[5] * c.b,
            m[6] * c.r + m[7] * c.g + m[8] * c.b};
}

// The matrix that mixes a colour with its grey by saturation s.
inline ColorMatrix saturationMatrix(float s) {
    const float wr = 0.299f, wg = 0.587f, wb = 0.114f;
    return {wr * (1 - s) + s, wg * (1 - s), wb * (1 - s), wr * (1 - s),    wg * (1 - s) + s,
            wb * (1 - s),     wr * (1 - s), wg * (1 - s), wb * (1 - s) + s};
}

// Position helpers for filters that sample elsewhere than the pixel itself.
inline int clampIndex(int v, int size) {
    return v < 0 ? 0 : (v >= size ? size - 1 : v);
}

// A stable pseudo-random number in [0, 1) for a grid cell.
inline float cellNoise(int cx, int cy, std::uint32_t salt) {
    std::uint32_t h = std::uint32_t(cx) * 0x8da6b343u ^ std::uint32_t(cy) * 0xd8163841u ^ salt;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return float(h & 0xffffffu) / float(0x1000000);
}

} // namespace lumora::imaging
