/*
 * Wraps a video input so that bare pictures can be appended with their presentation times, through
 * the input's private appendPicture.
 */
#include "media/AssetWriterInputPixelBufferAdaptor.h"

namespace lumora::media {

std::shared_ptr<AssetWriterInputPixelBufferAdaptor>
AssetWriterInputPixelBufferAdaptor::make(std::shared_ptr<AssetWriterInput> input) {
    // Only a video input can take pictures; any other input, or none, gives no adaptor.
    if (!input || input->mediaType() != MediaType::Video)
        return nullptr;
    return std::make_shared<AssetWriterInputPixelBufferAdaptor>(std::move(input));
}

AssetWriterInputPixelBufferAdaptor::AssetWriterInputPixelBufferAdaptor(
    std::shared_ptr<AssetWriterInput> input)
    : input_(std::move(input)) {}

bool AssetWriterInputPixelBufferAdaptor::appendPixelBuffer(std::shared_ptr<PixelBuffer> picture,
                                                           Time presentationTime) {
    // Every check (attachment, picture present, numeric time) is left to appendPicture.
    return input_->appendPicture(std::move(picture), presentationTime);
}

} // namespace lumora::media
