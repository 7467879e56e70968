#include "media/DecodedPictureConverter.h"

#include "media/ReaderError.h"

namespace lumora::media {

foundation::Result<std::shared_ptr<PixelBuffer>>
DecodedPictureConverter::convert(const AVFrame& decoded) {
    auto image = pool_.take(decoded.width, decoded.height, format_);
    if (!image)
        return readerError(ReaderError::PictureSize, "A picture of an unusable size was decoded.");
    PictureScaler::Setup setup{
        .sourceWidth = decoded.width,
        .sourceHeight = decoded.height,
        .sourceFormat = AVPixelFormat(decoded.format),
        .sourceFullRange = decoded.color_range == AVCOL_RANGE_JPEG,
        .targetWidth = decoded.width,
        .targetHeight = decoded.height,
        .targetFormat = PictureScaler::formatOf(format_),
        .targetFullRange = isFullRange(format_),
        .matrix = ColorMatrix::of(decoded.colorspace, decoded.height),
        .flags = SWS_POINT,
    };
    if (!scaler_.scale(setup, PictureScaler::Input::of(decoded), PictureScaler::Output::of(*image)))
        return readerError(ReaderError::PictureConversion,
                           "Could not convert the decoded pictures.");
    return image;
}

} // namespace lumora::media
