#pragma once

#include "media/TimeRange.h"
#include "media/VideoCompositionLayerInstruction.h"

#include <memory>
#include <vector>

namespace lumora::media {

// What a video composition draws over one range of its time line: layers,
// the first drawn topmost. Where no layer draws, the picture is black.
class VideoCompositionInstruction {
public:
    static std::shared_ptr<VideoCompositionInstruction> make() {
        return std::make_shared<VideoCompositionInstruction>();
    }

    const TimeRange& timeRange() const { return timeRange_; }
    void setTimeRange(const TimeRange& range) { timeRange_ = range; }

    const std::vector<std::shared_ptr<VideoCompositionLayerInstruction>>&
    layerInstructions() const {
        return layers_;
    }
    void
    setLayerInstructions(std::vector<std::shared_ptr<VideoCompositionLayerInstruction>> layers) {
        layers_ = std::move(layers);
    }

private:
    TimeRange timeRange_;
    std::vector<std::shared_ptr<VideoCompositionLayerInstruction>> layers_;
};

} // namespace lumora::media
