#include "media/PictureColor.h"

#include <cstring>
#include <type_traits>

namespace lumora::media {

namespace {

// The raw number in an enum field that a decoder filled in: loaded as an
// enum, a number outside it would be undefined.
template <class Enum> int rawValue(const Enum& field) {
    static_assert(std::is_enum_v<Enum> && sizeof(Enum) == sizeof(int));
    int value = 0;
    std::memcpy(&value, &field, sizeof value);
    return value;
}

// The declared value when the enum holds it, otherwise `undeclared`.
template <class Enum> Enum declared(const Enum& field, int count, Enum undeclared) {
    int value = rawValue(field);
    return value >= 0 && value < count ? Enum(value) : undeclared;
}

} // namespace

PictureColor PictureColor::of(const AVFrame& frame) {
    AVColorSpace space = declared(frame.colorspace, AVCOL_SPC_NB, AVCOL_SPC_UNSPECIFIED);
    AVColorTransferCharacteristic transfer =
        declared(frame.color_trc, AVCOL_TRC_NB, AVCOL_TRC_UNSPECIFIED);
    AVColorPrimaries primaries =
        declared(frame.color_primaries, AVCOL_PRI_NB, AVCOL_PRI_UNSPECIFIED);
    PictureColor color{.matrix = ColorMatrix::of(space, frame.height)};
    color.fullRange =
        declared(frame.color_range, AVCOL_RANGE_NB, AVCOL_RANGE_UNSPECIFIED) == AVCOL_RANGE_JPEG;
    if (transfer == AVCOL_TRC_ARIB_STD_B67)
        color.transfer = Transfer::Hlg;
    else if (transfer == AVCOL_TRC_SMPTE2084)
        color.transfer = Transfer::Pq;
    // HDR video comes in BT.2020 unless it says otherwise.
    bool hdr = color.transfer != Transfer::Sdr;
    color.primaries = primaries == AVCOL_PRI_BT2020 || (hdr && primaries == AVCOL_PRI_UNSPECIFIED)
                          ? Primaries::Bt2020
                          : Primaries::Bt709;
    return color;
}

ColorMatrix PictureColor::sdrMatrix() const {
    return transfer == Transfer::Sdr ? matrix : ColorMatrix::of(AVCOL_SPC_BT709, 0);
}

} // namespace lumora::media
