#include "media/DecodedPictureConverter.h"

#include "media/PictureColor.h"
#include "media/ReaderError.h"

namespace lumora::media {

foundation::Result<std::shared_ptr<PixelBuffer>>
DecodedPictureConverter::convert(const AVFrame& decoded) {
    auto image = pool_.take(decoded.width, decoded.height, format_);
    if (!image)
        return readerError(ReaderError::PictureSize, "A picture of an unusable size was decoded.");
    PictureColor color = PictureColor::of(decoded);
    // Pixel buffers carry the matrix their height calls for, as everything
    // that reads them assumes.
    PictureScaler::Setup setup{
        .sourceWidth = decoded.width,
        .sourceHeight = decoded.height,
        .sourceFormat = AVPixelFormat(decoded.format),
        .sourceFullRange = color.fullRange,
        .targetWidth = decoded.width,
        .targetHeight = decoded.height,
        .targetFormat = PictureScaler::formatOf(format_),
        .targetFullRange = isFullRange(format_),
        .matrix = color.matrix,
        .flags = SWS_POINT,
        .transfer = color.transfer,
        .primaries = color.primaries,
        .targetMatrix = ColorMatrix::forUntagged(decoded.height),
    };
    if (!scaler_.scale(setup, PictureScaler::Input::of(decoded), PictureScaler::Output::of(*image)))
        return readerError(ReaderError::PictureConversion,
                           "Could not convert the decoded pictures.");
    return image;
}

} // namespace lumora::media
