/*
 * Picks the YCbCr matrix a picture is treated with and turns it into swscale coefficients, luma
 * weights and encoder tags. A picture without a tag gets a matrix from its height, and a tagged
 * one keeps its tag. Coefficients and weights follow the stored space, while tagging narrows it to
 * one of two sets.
 */
#include "media/ColorMatrix.h"

namespace lumora::media {

namespace {

constexpr int highDefinitionRows = 720;

} // namespace

ColorMatrix ColorMatrix::forUntagged(int height) {
    // Example: a 720-row or 1080-row picture gets BT.709, and a 576-row or 480-row one gets SMPTE
    // 170M.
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

ColorMatrix::Weights ColorMatrix::weights() const {
    switch (space_) {
    case AVCOL_SPC_BT709:
        return {0.2126, 0.0722};
    case AVCOL_SPC_FCC:
        return {0.30, 0.11};
    case AVCOL_SPC_SMPTE240M:
        return {0.212, 0.087};
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return {0.2627, 0.0593};
    default:
        return {0.299, 0.114}; // BT.601, swscale's default too
    }
}

void ColorMatrix::tag(AVCodecContext& encoder) const {
    // Only BT.709 is written as itself; every other space, BT.2020 included, is tagged as SMPTE
    // 170M with matching primaries and transfer.
    bool hd = space_ == AVCOL_SPC_BT709;
    encoder.colorspace = hd ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
    encoder.color_primaries = hd ? AVCOL_PRI_BT709 : AVCOL_PRI_SMPTE170M;
    encoder.color_trc = hd ? AVCOL_TRC_BT709 : AVCOL_TRC_SMPTE170M;
}

} // namespace lumora::media
