#pragma once

#include "media/AssetWriterInput.h"

#include <memory>

namespace lumora::media {

// Appends pictures to a video input at given presentation times.
class AssetWriterInputPixelBufferAdaptor {
public:
    static std::shared_ptr<AssetWriterInputPixelBufferAdaptor>
    make(std::shared_ptr<AssetWriterInput> input);

    const std::shared_ptr<AssetWriterInput>& assetWriterInput() const { return input_; }
    // The picture is used as it is (no copy when its format suits the
    // encoder) and released once encoded.
    bool appendPixelBuffer(std::shared_ptr<PixelBuffer> picture, Time presentationTime);

    explicit AssetWriterInputPixelBufferAdaptor(std::shared_ptr<AssetWriterInput> input);

private:
    std::shared_ptr<AssetWriterInput> input_;
};

} // namespace lumora::media
