/*
 * Converts a decoded picture into a pooled pixel buffer of the same size in the converter's
 * format. The matrix is chosen from the picture's height, as for untagged pictures. Only the
 * layout and range change, never the size.
 */
#include "media/DecodedPictureConverter.h"

#include "media/ReaderError.h"

namespace lumora::media {

foundation::Result<std::shared_ptr<PixelBuffer>>
DecodedPictureConverter::convert(const AVFrame& decoded) {
    // The pool gives nothing for a size it cannot use, which is reported as a size error.
    auto image = pool_.take(decoded.width, decoded.height, format_);
    if (!image)
        return readerError(ReaderError::PictureSize, "A picture of an unusable size was decoded.");
    // Pixel buffers carry the matrix their height calls for, as everything
    // that reads them assumes.
    auto setup = PictureScaler::forDecoded(decoded,
                                           {.width = decoded.width,
                                            .height = decoded.height,
                                            .format = PictureScaler::formatOf(format_),
                                            .fullRange = isFullRange(format_),
                                            .matrix = ColorMatrix::forUntagged(decoded.height)},
                                           SWS_POINT);
    if (!scaler_.scale(setup, PictureScaler::Input::of(decoded), PictureScaler::Output::of(*image)))
        return readerError(ReaderError::PictureConversion,
                           "Could not convert the decoded pictures.");
    return image;
}

} // namespace lumora::media
