#include "media/DisplayMatrix.h"

#include "media/FfmpegHandles.h"

#include <cmath>
#include <cstring>

namespace lumora::media {

namespace {

int32_t fixed1616(double value) {
    return static_cast<int32_t>(std::lround(value * 65536.0));
}

} // namespace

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
