#pragma once

#include "gfx/AffineTransform.h"
#include "media/TimeRange.h"

#include <memory>
#include <vector>

namespace lumora::media {

class CompositionTrack;

// How one video track of a composition is drawn: its transform and opacity
// over time. A value set at a time holds from then until the next change; a
// ramp moves linearly over its range and then holds its end value. Before
// the first change the transform is the identity and the opacity 1.
class VideoCompositionLayerInstruction {
public:
    static std::shared_ptr<VideoCompositionLayerInstruction> make(int trackId);
    static std::shared_ptr<VideoCompositionLayerInstruction> make(const CompositionTrack& track);

    int trackId() const { return trackId_; }

    void setTransform(const gfx::AffineTransform& transform, Time at);
    void setOpacity(float opacity, Time at);
    void setOpacityRamp(float from, float to, const TimeRange& range);

    gfx::AffineTransform transformAt(Time time) const;
    float opacityAt(Time time) const;

    explicit VideoCompositionLayerInstruction(int trackId) : trackId_(trackId) {}

private:
    struct OpacityChange {
        TimeRange range; // empty for a value set at a time
        float from = 1;
        float to = 1;
    };
    struct TransformChange {
        Time at;
        gfx::AffineTransform transform;
    };

    int trackId_;
    std::vector<TransformChange> transforms_; // sorted by time
    std::vector<OpacityChange> opacities_;    // sorted by start
};

} // namespace lumora::media
