#pragma once

// Internal to the media module (FFmpeg types).

#include "media/ColorMatrix.h"

#include <cstdint>

namespace lumora::media {

// The transfer of a picture's samples: SDR, or high dynamic range through
// the HLG or the PQ curve.
enum class Transfer : uint8_t { Sdr, Hlg, Pq };

// The primaries of a picture's colours.
enum class Primaries : uint8_t { Bt709, Bt2020 };

// What a decoded picture's samples mean: its matrix, range, transfer and
// primaries. A value FFmpeg's enums do not hold (a damaged or fuzzed
// stream) counts as undeclared.
struct PictureColor {
    ColorMatrix matrix;
    bool fullRange = false;
    Transfer transfer = Transfer::Sdr;
    Primaries primaries = Primaries::Bt709;

    static PictureColor of(const AVFrame& frame);

    // The matrix the picture is written in once it is SDR: its own, or
    // BT.709 for an HDR picture.
    ColorMatrix sdrMatrix() const;
};

} // namespace lumora::media
