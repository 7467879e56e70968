#pragma once

#include "foundation/Error.h"
#include "gfx/Image.h"
#include "media/Time.h"

#include <memory>

namespace lumora::media {

class Asset;

// Stills of an asset's video: the picture shown at a time, decoded from the
// key frame before it.
class ImageGenerator {
public:
    static std::shared_ptr<ImageGenerator> make(std::shared_ptr<Asset> asset);

    const std::shared_ptr<Asset>& asset() const { return asset_; }
    // Upright pictures: the video track's preferred transform applied.
    void setAppliesPreferredTrackTransform(bool applies) { appliesTransform_ = applies; }
    bool appliesPreferredTrackTransform() const { return appliesTransform_; }

    // The picture at the time (a time past the end gives the last picture).
    foundation::Result<gfx::Image> copyImage(Time time) const;

    explicit ImageGenerator(std::shared_ptr<Asset> asset) : asset_(std::move(asset)) {}

private:
    std::shared_ptr<Asset> asset_;
    bool appliesTransform_ = false;
};

} // namespace lumora::media
