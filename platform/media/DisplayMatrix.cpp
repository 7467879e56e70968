#include "media/DisplayMatrix.h"

#include "media/FfmpegHandles.h"

#include <cmath>
#include <cstring>

namespace lumora::media {

namespace {

int32_t fixed1616(double value) {
    return static_cast<int32_t>(std::lround(value * 65536.0));
}

// Fixed-point matrix entries come back as near-integers; keep them exact so
// callers can compare matrices component by component.
double snapped(double v) {
    double nearest = std::round(v);
    return std::fabs(v - nearest) < 1.0 / 4096 ? nearest : v;
}

double fromFixed1616(int32_t value) {
    return snapped(value / 65536.0);
}

// Only quarter turns and mirrors show the whole picture as it was taken; a
// matrix that scales, shears, turns by another angle or flattens the
// picture to nothing (an all-zero one) is of no use as a transform.
bool turnsOrMirrors(const gfx::AffineTransform& t) {
    auto unit = [](double v) { return v == 0 || v == 1 || v == -1; };
    if (!unit(t.a) || !unit(t.b) || !unit(t.c) || !unit(t.d) || !std::isfinite(t.tx) ||
        !std::isfinite(t.ty))
        return false;
    bool straight = t.a != 0 && t.d != 0 && t.b == 0 && t.c == 0;
    bool across = t.a == 0 && t.d == 0 && t.b != 0 && t.c != 0;
    return straight || across;
}

} // namespace

gfx::AffineTransform readDisplayMatrix(const AVStream& stream, bool movieFile) {
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!data || size < 9 * sizeof(int32_t))
        return {};
    int32_t m[9];
    std::memcpy(m, data, sizeof m);
    gfx::AffineTransform t;
    t.a = fromFixed1616(m[0]);
    t.b = fromFixed1616(m[1]);
    t.c = fromFixed1616(m[3]);
    t.d = fromFixed1616(m[4]);
    t.tx = fromFixed1616(m[6]);
    t.ty = fromFixed1616(m[7]);
    if (!turnsOrMirrors(t))
        return {}; // an unusable matrix counts as none
    if (!movieFile && t.tx == 0 && t.ty == 0)
        t = t.anchored({double(stream.codecpar->width), double(stream.codecpar->height)});
    return t;
}

void attachDisplayMatrix(AVStream* stream, const gfx::AffineTransform& t) {
    if (!stream || t.isIdentity())
        return;
    auto* matrix = reinterpret_cast<int32_t*>(
        av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
    if (!matrix)
        return;
    const int32_t values[9] = {fixed1616(t.a),  fixed1616(t.b),  0,
                               fixed1616(t.c),  fixed1616(t.d),  0,
                               fixed1616(t.tx), fixed1616(t.ty), 1 << 30};
    std::memcpy(matrix, values, sizeof values);
}

} // namespace lumora::media
