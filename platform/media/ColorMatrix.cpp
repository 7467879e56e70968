#include "media/ColorMatrix.h"

namespace lumora::media {

namespace {

constexpr int highDefinitionRows = 720;

} // namespace

ColorMatrix ColorMatrix::forUntagged(int height) {
    return ColorMatrix(height >= highDefinitionRows ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M);
}

ColorMatrix ColorMatrix::of(AVColorSpace declared, int height) {
    if (declared == AVCOL_SPC_UNSPECIFIED)
        return forUntagged(height);
    return ColorMatrix(declared);
}

const int* ColorMatrix::swsCoefficients() const {
    if (space_ == AVCOL_SPC_BT709)
        return sws_getCoefficients(SWS_CS_ITU709);
    if (space_ == AVCOL_SPC_SMPTE170M)
        return sws_getCoefficients(SWS_CS_ITU601);
    // Other tags share swscale's numbering.
    return sws_getCoefficients(int(space_));
}

void ColorMatrix::tag(AVCodecContext& encoder) const {
    bool hd = space_ == AVCOL_SPC_BT709;
    encoder.colorspace = hd ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
    encoder.color_primaries = hd ? AVCOL_PRI_BT709 : AVCOL_PRI_SMPTE170M;
    encoder.color_trc = hd ? AVCOL_TRC_BT709 : AVCOL_TRC_SMPTE170M;
}

} // namespace lumora::media
