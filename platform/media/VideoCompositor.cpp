/*
 * Composites layers into one full-range NV12 frame. Each picture is first converted to that format
 * when needed, then drawn from the bottom up with its transform and opacity. drawLayer takes the
 * cheapest path the transform allows: a whole-sample copy or blend, an axis-aligned scale through
 * swscale then placed, an exact quarter turn followed by that scale, or, for anything else, a
 * bilinear inverse warp. Row work is split into bands over up to eight threads. Frames and scaled
 * parts come from a pooled buffer set, and scalers are cached by setup.
 */
#include "media/VideoCompositor.h"

#include "foundation/RowBands.h"
#include "media/PictureScaler.h"
#include "media/PixelBufferPool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <thread>

namespace lumora::media {

namespace {

struct Plane {
    uint8_t* data;
    int width; // in samples of bpp bytes
    int height;
    int stride;
};
struct ConstPlane {
    const uint8_t* data;
    int width;
    int height;
    int stride;
};

Plane planeOf(PixelBuffer& p, int i) {
    return {p.planeData(i), p.planeWidth(i), p.planeHeight(i), p.bytesPerRow(i)};
}
ConstPlane planeOf(const PixelBuffer& p, int i) {
    return {p.planeData(i), p.planeWidth(i), p.planeHeight(i), p.bytesPerRow(i)};
}

// Layers are drawn in bands of rows; beyond eight threads the bands only
// wait for memory.
int bandThreads() {
    static const int threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    return threads;
}

bool whole(double v) {
    return std::isfinite(v) && v == std::floor(v);
}

// Blends in 8-bit fixed point with alpha from 0 to 256, rounding to nearest. For example, src 200,
// dst 100 and alpha 128 give (25600 + 12800 + 128) >> 8 = 150.
inline uint8_t mix(uint8_t src, uint8_t dst, int alpha) {
    return uint8_t((src * alpha + dst * (256 - alpha) + 128) >> 8);
}

// Copies (or blends) a picture's plane into the frame's at a whole-sample
// offset, cut to the frame.
void place(const Plane& dst, const ConstPlane& src, int bpp, int ox, int oy, int alpha) {
    // This is the overlap of the frame with the picture placed at (ox, oy); negative offsets cut
    // the picture's leading rows and columns, and a picture wholly outside draws nothing.
    int x0 = std::max(0, ox), x1 = std::min(dst.width, ox + src.width);
    int y0 = std::max(0, oy), y1 = std::min(dst.height, oy + src.height);
    if (x0 >= x1 || y0 >= y1)
        return;
    foundation::forEachRowBand(y1 - y0, bandThreads(), [&](int begin, int end) {
        for (int y = y0 + begin; y < y0 + end; ++y) {
            uint8_t* out = dst.data + size_t(y) * dst.stride + size_t(x0) * bpp;
            const uint8_t* in = src.data + size_t(y - oy) * src.stride + size_t(x0 - ox) * bpp;
            size_t bytes = size_t(x1 - x0) * bpp;
            // Alpha 256 is full opacity, copied byte for byte; otherwise every byte, including
            // interleaved chroma pairs, is blended alike.
            if (alpha >= 256) {
                std::memcpy(out, in, bytes);
            } else {
                for (size_t i = 0; i < bytes; ++i)
                    out[i] = mix(in[i], out[i], alpha);
            }
        }
    });
}

// Any transform: each frame sample looks up its source point through the
// inverse transform and blends the four samples around it.
template <int Bpp>
void warp(const Plane& dst, const ConstPlane& src, const gfx::AffineTransform& inverse, int alpha) {
    // Sample centres lie at half-integers, so source points from -0.5 to size - 0.5 are drawn and
    // destination samples mapping beyond them are left untouched.
    const double maxX = src.width - 0.5, maxY = src.height - 0.5;
    foundation::forEachRowBand(dst.height, bandThreads(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            uint8_t* out = dst.data + size_t(y) * dst.stride;
            // Only each row's first centre goes through the full transform; each step right then
            // adds the inverse's a and b to the source point.
            gfx::Point start = inverse.apply(gfx::Point{0.5, y + 0.5});
            double u = start.x - 0.5, v = start.y - 0.5;
            for (int x = 0; x < dst.width; ++x, u += inverse.a, v += inverse.b) {
                if (u < -0.5 || v < -0.5 || u > maxX || v > maxY)
                    continue;
                double fu = std::floor(u), fv = std::floor(v);
                int ix = int(fu), iy = int(fv);
                // The fractional parts become weights out of 256; neighbour indices are clamped,
                // so points within half a sample of the border repeat the edge.
                int wx = int((u - fu) * 256), wy = int((v - fv) * 256);
                int x0 = std::clamp(ix, 0, src.width - 1),
                    x1 = std::clamp(ix + 1, 0, src.width - 1);
                int y0 = std::clamp(iy, 0, src.height - 1),
                    y1 = std::clamp(iy + 1, 0, src.height - 1);
                const uint8_t* r0 = src.data + size_t(y0) * src.stride;
                const uint8_t* r1 = src.data + size_t(y1) * src.stride;
                for (int k = 0; k < Bpp; ++k) {
                    int top = r0[x0 * Bpp + k] * (256 - wx) + r0[x1 * Bpp + k] * wx;
                    int bottom = r1[x0 * Bpp + k] * (256 - wx) + r1[x1 * Bpp + k] * wx;
                    // Two weights out of 256 scale the value by 65536, so adding 1 << 15 and
                    // shifting by 16 rounds to nearest.
                    int value = (top * (256 - wy) + bottom * wy + (1 << 15)) >> 16;
                    uint8_t s = uint8_t(value);
                    out[x * Bpp + k] = alpha >= 256 ? s : mix(s, out[x * Bpp + k], alpha);
                }
            }
        }
    });
}

// An exact quarter turn (or transposition) of a plane: the destination's
// columns are the source's rows (last first when reverseRows) and its rows
// the source's columns (last first when reverseColumns).
template <int Bpp>
void turn(const Plane& dst, const ConstPlane& src, bool reverseRows, bool reverseColumns) {
    foundation::forEachRowBand(dst.height, bandThreads(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            // Each destination row reads one source column and each destination column one source
            // row, which transposes the plane, reversed as asked.
            int sx = reverseColumns ? src.width - 1 - y : y;
            uint8_t* out = dst.data + size_t(y) * dst.stride;
            for (int x = 0; x < dst.width; ++x) {
                int sy = reverseRows ? src.height - 1 - x : x;
                const uint8_t* in = src.data + size_t(sy) * src.stride + size_t(sx) * Bpp;
                for (int k = 0; k < Bpp; ++k)
                    out[x * Bpp + k] = in[k];
            }
        }
    });
}

} // namespace

struct VideoCompositor::Impl {
    // Each distinct geometry and format reuses one scaler.
    std::map<PictureScaler::Setup, PictureScaler> scalers;
    // An export keeps a frame per worker in flight, and a few more.
    PixelBufferPool pool{16};

    std::shared_ptr<PixelBuffer> obtain(int width, int height, PixelFormat format) {
        return pool.take(width, height, format);
    }

    PictureScaler& scaler(const PictureScaler::Setup& setup) {
        // A new setup arriving when more than 16 are cached clears the whole cache rather than
        // dropping one entry.
        if (scalers.size() > 16 && !scalers.contains(setup))
            scalers.clear();
        return scalers[setup];
    }

    bool scaleInto(const PixelBuffer& src, int sx, int sy, int sw, int sh, PixelBuffer& dst, int dx,
                   int dy, int dw, int dh) {
        PictureScaler::Setup setup{
            .sourceWidth = sw,
            .sourceHeight = sh,
            .sourceFormat = PictureScaler::formatOf(src.pixelFormat()),
            .sourceFullRange = isFullRange(src.pixelFormat()),
            .targetWidth = dw,
            .targetHeight = dh,
            .targetFormat = PictureScaler::formatOf(dst.pixelFormat()),
            .targetFullRange = isFullRange(dst.pixelFormat()),
            .matrix = ColorMatrix::forUntagged(std::max(sh, dh)),
            .flags = SWS_BILINEAR,
        };
        // Gives the byte offset of sample (x, y) in a plane. BGRA has one plane of 4-byte samples.
        // NV12 chroma holds interleaved pairs at half resolution, so x = 6, y = 4 lands on chroma
        // row 2, byte 6.
        auto offsets = [](const PixelBuffer& p, int plane, int x, int y) {
            if (p.pixelFormat() == PixelFormat::BGRA)
                return size_t(y) * p.bytesPerRow(0) + size_t(x) * 4;
            return plane == 0 ? size_t(y) * p.bytesPerRow(0) + size_t(x)
                              : size_t(y / 2) * p.bytesPerRow(1) + size_t(x / 2) * 2;
        };
        auto in = PictureScaler::Input::of(src);
        for (int i = 0; i < src.planeCount(); ++i)
            in.data[i] += offsets(src, i, sx, sy);
        auto out = PictureScaler::Output::of(dst);
        for (int i = 0; i < dst.planeCount(); ++i)
            out.data[i] += offsets(dst, i, dx, dy);
        return scaler(setup).scale(setup, in, out);
    }

    std::shared_ptr<PixelBuffer> turned(const PixelBuffer& picture, bool reverseRows,
                                        bool reverseColumns) {
        // Width and height swap; the planes are turned as NV12, which render ensures by converting
        // first.
        auto out = obtain(picture.height(), picture.width(), PixelFormat::NV12FullRange);
        if (!out)
            return nullptr;
        turn<1>(planeOf(*out, 0), planeOf(picture, 0), reverseRows, reverseColumns);
        turn<2>(planeOf(*out, 1), planeOf(picture, 1), reverseRows, reverseColumns);
        return out;
    }

    void warpLayer(PixelBuffer& frame, const PixelBuffer& picture, const gfx::AffineTransform& t,
                   int alpha) {
        // A singular transform has no inverse and draws nothing.
        if (t.determinant() == 0)
            return;
        gfx::AffineTransform inverse = t.inverted();
        warp<1>(planeOf(frame, 0), planeOf(picture, 0), inverse, alpha);
        // Chroma samples sit on a grid half as fine: the same turn and
        // scale, half the move.
        gfx::AffineTransform half = t;
        half.tx /= 2;
        half.ty /= 2;
        warp<2>(planeOf(frame, 1), planeOf(picture, 1), half.inverted(), alpha);
    }

    // sx, sy > 0: the picture scaled, then moved by (tx, ty).
    void axisLayer(PixelBuffer& frame, const PixelBuffer& picture, double sx, double sy, double tx,
                   double ty, int alpha) {
        int W = frame.width(), H = frame.height();
        int pw = picture.width(), ph = picture.height();
        // An unscaled picture moved by whole samples is copied directly, and the 1e8 bound keeps
        // the int conversion in range. Only even offsets qualify, because an odd one would put
        // chroma half a pair off; odd ones go through the scaling path.
        if (sx == 1 && sy == 1 && whole(tx) && whole(ty) && std::fabs(tx) < 1e8 &&
            std::fabs(ty) < 1e8) {
            int ox = int(tx), oy = int(ty);
            if (ox % 2 == 0 && oy % 2 == 0) {
                place(planeOf(frame, 0), planeOf(picture, 0), 1, ox, oy, alpha);
                place(planeOf(frame, 1), planeOf(picture, 1), 2, ox / 2, oy / 2, alpha);
                return;
            }
        }
        // The part of the picture that lands in the frame, widened to even
        // samples so its chroma stays aligned.
        double vx0 = std::max(0.0, (0 - tx) / sx), vx1 = std::min(double(pw), (W - tx) / sx);
        double vy0 = std::max(0.0, (0 - ty) / sy), vy1 = std::min(double(ph), (H - ty) / sy);
        if (!(vx0 < vx1 && vy0 < vy1))
            return;
        // & ~1 rounds the start down to even (5 becomes 4), so the crop begins on a whole chroma
        // pair.
        int cx0 = int(std::floor(vx0)) & ~1, cy0 = int(std::floor(vy0)) & ~1;
        int cx1 = std::min(pw, int(std::ceil(vx1))), cy1 = std::min(ph, int(std::ceil(vy1)));
        // These are the crop's edges in the frame, rounded to whole samples; the scaled part spans
        // ex0 to ex1.
        long ex0 = std::lround(tx + cx0 * sx), ex1 = std::lround(tx + cx1 * sx);
        long ey0 = std::lround(ty + cy0 * sy), ey1 = std::lround(ty + cy1 * sy);
        // Empty or very large destinations fall back to the warp instead of the scaler.
        if (ex1 - ex0 < 1 || ey1 - ey0 < 1 || ex1 - ex0 > 16384 || ey1 - ey0 > 16384) {
            warpLayer(frame, picture, gfx::AffineTransform{sx, 0, 0, sy, tx, ty}, alpha);
            return;
        }
        int dw = int(ex1 - ex0), dh = int(ey1 - ey0);
        // Scaling straight into the frame needs three things: full opacity, the whole part inside
        // the frame, and an even origin, so that scaleInto's chroma offsets land on whole pairs.
        bool direct = alpha >= 256 && ex0 >= 0 && ey0 >= 0 && ex1 <= W && ey1 <= H &&
                      ex0 % 2 == 0 && ey0 % 2 == 0;
        if (direct) {
            scaleInto(picture, cx0, cy0, cx1 - cx0, cy1 - cy0, frame, int(ex0), int(ey0), dw, dh);
            return;
        }
        auto scaledPart = obtain(dw, dh, PixelFormat::NV12FullRange);
        if (!scaledPart ||
            !scaleInto(picture, cx0, cy0, cx1 - cx0, cy1 - cy0, *scaledPart, 0, 0, dw, dh))
            return;
        const PixelBuffer& part = *scaledPart;
        int ox = int(ex0), oy = int(ey0);
        place(planeOf(frame, 0), planeOf(part, 0), 1, ox, oy, alpha);
        // The shift floors negative odd origins, so -3 gives -2 where division would give -1.
        place(planeOf(frame, 1), planeOf(part, 1), 2, ox >> 1, oy >> 1, alpha);
    }

    void drawLayer(PixelBuffer& frame, const PixelBuffer& picture, const gfx::AffineTransform& t,
                   int alpha) {
        // A positive scale on each axis plus a move goes to axisLayer; flips, with a or d
        // negative, end in the warp.
        if (t.b == 0 && t.c == 0 && t.a > 0 && t.d > 0) {
            axisLayer(frame, picture, t.a, t.d, t.tx, t.ty, alpha);
            return;
        }
        if (t.a == 0 && t.d == 0 && t.b != 0 && t.c != 0) {
            // x' = c*y + tx, y' = b*x + ty: turn the picture exactly, then
            // scale it along the axes.
            bool reverseRows = t.c < 0;    // new x runs against old y
            bool reverseColumns = t.b < 0; // new y runs against old x
            auto upright = turned(picture, reverseRows, reverseColumns);
            if (!upright)
                return;
            double sx = std::fabs(t.c), sy = std::fabs(t.b);
            // A reversed axis leaves the turned picture's origin at the far edge, so the move
            // shifts back by the picture's extent there. For example, with c = -1, a height of 720
            // and tx = 720, the upright picture starts at frame x 0.
            double ox = reverseRows ? picture.height() : 0;
            double oy = reverseColumns ? picture.width() : 0;
            axisLayer(frame, *upright, sx, sy, t.tx - sx * ox, t.ty - sy * oy, alpha);
            return;
        }
        warpLayer(frame, picture, t, alpha);
    }
};

VideoCompositor::VideoCompositor() : impl_(std::make_unique<Impl>()) {}
VideoCompositor::~VideoCompositor() = default;

std::shared_ptr<PixelBuffer> VideoCompositor::convert(const PixelBuffer& picture,
                                                      PixelFormat format) {
    // Rescales the whole picture at its own size into the new format; returns null if allocation
    // or scaling fails.
    auto out = PixelBuffer::make(picture.width(), picture.height(), format);
    if (!out || !impl_->scaleInto(picture, 0, 0, picture.width(), picture.height(), *out, 0, 0,
                                  out->width(), out->height()))
        return nullptr;
    return out;
}

std::shared_ptr<PixelBuffer> VideoCompositor::scaled(const PixelBuffer& picture, int width,
                                                     int height) {
    auto out = PixelBuffer::make(width, height, picture.pixelFormat());
    if (!out || !impl_->scaleInto(picture, 0, 0, picture.width(), picture.height(), *out, 0, 0,
                                  width, height))
        return nullptr;
    return out;
}

std::shared_ptr<PixelBuffer> VideoCompositor::render(int width, int height,
                                                     const std::vector<Layer>& layers) {
    // Sizes outside 1 to 16384 on either side produce no frame.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return nullptr;
    auto frame = impl_->obtain(width, height, PixelFormat::NV12FullRange);
    if (!frame)
        return nullptr;
    // Layers under an opaque one that covers the whole frame never show,
    // and then no black shows either.
    size_t bottom = layers.size();
    bool covered = false;
    for (size_t i = 0; i < layers.size() && !covered; ++i) {
        const Layer& layer = layers[i];
        if (!layer.picture || layer.opacity < 1)
            continue;
        const auto& t = layer.transform;
        // Only axis-aligned and quarter-turn transforms are tested for covering; any other is
        // taken not to cover.
        if (!((t.b == 0 && t.c == 0) || (t.a == 0 && t.d == 0)))
            continue;
        // Under those transforms the corners (0, 0) and (width, height) bound the picture. If they
        // span the frame, every layer after this one is dropped and drawing starts from it.
        gfx::Point p = t.apply(gfx::Point{0, 0});
        gfx::Point q =
            t.apply(gfx::Point{double(layer.picture->width()), double(layer.picture->height())});
        if (std::min(p.x, q.x) <= 0 && std::min(p.y, q.y) <= 0 && std::max(p.x, q.x) >= width &&
            std::max(p.y, q.y) >= height) {
            bottom = i + 1;
            covered = true;
        }
    }
    if (!covered) {
        Plane y = planeOf(*frame, 0), uv = planeOf(*frame, 1);
        // Without a covering layer the frame starts black: luma 0 and neutral chroma 128.
        for (int row = 0; row < y.height; ++row)
            std::memset(y.data + size_t(row) * y.stride, 0, size_t(y.width));
        for (int row = 0; row < uv.height; ++row)
            std::memset(uv.data + size_t(row) * uv.stride, 128, size_t(uv.width) * 2);
    }
    // Draws from the lowest kept layer up to index 0, so the first layer ends on top.
    for (size_t i = bottom; i-- > 0;) {
        const Layer& layer = layers[i];
        if (!layer.picture)
            continue;
        // Opacity maps to alpha from 0 to 256, so 0.5 gives 128 and 1 gives 256.
        int alpha = int(std::lround(std::clamp(layer.opacity, 0.0f, 1.0f) * 256));
        if (alpha <= 0)
            continue;
        // Holding the picture as a shared pointer to const lets a converted copy stand in for it
        // within this loop.
        std::shared_ptr<const PixelBuffer> picture = layer.picture;
        if (picture->pixelFormat() != PixelFormat::NV12FullRange) {
            picture = convert(*picture, PixelFormat::NV12FullRange);
            if (!picture)
                continue;
        }
        impl_->drawLayer(*frame, *picture, layer.transform, alpha);
    }
    return frame;
}

} // namespace lumora::media
