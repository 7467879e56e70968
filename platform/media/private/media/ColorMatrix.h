#pragma once

#include "media/FfmpegHandles.h"

namespace lumora::media {

// The Y'CbCr matrix of a picture. Pictures that do not say which one they
// use follow the size: high definition (720 rows or more) means BT.709,
// anything smaller BT.601. Every conversion and every encoder tag goes
// through here so that what is written and what is read back agree.
class ColorMatrix {
public:
    // The matrix for an untagged picture of this height.
    static ColorMatrix forUntagged(int height);
    // The matrix a decoded picture declares, or the untagged rule when it
    // declares none.
    static ColorMatrix of(AVColorSpace declared, int height);

    AVColorSpace colorSpace() const { return space_; }
    // The coefficients swscale uses for this matrix.
    const int* swsCoefficients() const;
    // The luma weights of red and blue (green's is what remains), as
    // swscale takes them for this matrix.
    struct Weights {
        double red;
        double blue;
    };
    Weights weights() const;
    // Declares the matrix, its primaries and transfer on an encoder: BT.709
    // for a BT.709 matrix, SMPTE 170M otherwise.
    void tag(AVCodecContext& encoder) const;

    friend bool operator==(const ColorMatrix&, const ColorMatrix&) = default;
    friend auto operator<=>(const ColorMatrix&, const ColorMatrix&) = default;

private:
    explicit ColorMatrix(AVColorSpace space) : space_(space) {}

    AVColorSpace space_;
};

} // namespace lumora::media
