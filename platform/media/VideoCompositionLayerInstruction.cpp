/*
 * Keeps one layer's transform changes and opacity changes in time order and answers what holds at
 * a given time. The setters ignore non-numeric times. A transform set at an existing time replaces
 * the old one. Opacity changes with the same start are all kept, and the one added last wins. Both
 * lookups walk their list from the front and let each change at or before the time override the
 * one before it.
 */
#include "media/VideoCompositionLayerInstruction.h"

#include "media/CompositionTrack.h"

#include <algorithm>

namespace lumora::media {

std::shared_ptr<VideoCompositionLayerInstruction>
VideoCompositionLayerInstruction::make(int trackId) {
    return std::make_shared<VideoCompositionLayerInstruction>(trackId);
}

std::shared_ptr<VideoCompositionLayerInstruction>
VideoCompositionLayerInstruction::make(const CompositionTrack& track) {
    return make(track.trackId());
}

void VideoCompositionLayerInstruction::setTransform(const gfx::AffineTransform& transform,
                                                    Time at) {
    if (!at.isNumeric())
        return;
    // Finds the first change at or after the time, so inserting there keeps the list sorted; an
    // equal time is overwritten in place instead.
    auto position = std::find_if(transforms_.begin(), transforms_.end(),
                                 [&](const auto& c) { return c.at >= at; });
    if (position != transforms_.end() && position->at == at)
        position->transform = transform;
    else
        transforms_.insert(position, TransformChange{at, transform});
}

void VideoCompositionLayerInstruction::setOpacity(float opacity, Time at) {
    if (!at.isNumeric())
        return;
    // A value at a time is stored as a ramp over an empty range, which opacityAt treats as holding
    // `to` from its start.
    setOpacityRamp(opacity, opacity, TimeRange::make(at, Time::zero()));
}

void VideoCompositionLayerInstruction::setOpacityRamp(float from, float to,
                                                      const TimeRange& range) {
    if (!range.isValid() || !range.start.isNumeric() || !range.duration.isNumeric())
        return;
    from = std::clamp(from, 0.0f, 1.0f);
    to = std::clamp(to, 0.0f, 1.0f);
    // Inserting before the first strictly later start puts the new change after any with the same
    // start, so it overrides them in opacityAt.
    auto position = std::find_if(opacities_.begin(), opacities_.end(),
                                 [&](const auto& c) { return c.range.start > range.start; });
    opacities_.insert(position, OpacityChange{range, from, to});
}

gfx::AffineTransform VideoCompositionLayerInstruction::transformAt(Time time) const {
    gfx::AffineTransform result;
    for (const auto& change : transforms_) {
        if (change.at > time)
            break;
        result = change.transform;
    }
    return result;
}

float VideoCompositionLayerInstruction::opacityAt(Time time) const {
    float result = 1;
    for (const auto& change : opacities_) {
        if (change.range.start > time)
            break;
        if (change.range.isEmpty() || time >= change.range.end()) {
            result = change.to;
        } else {
            // This is the progress through the ramp. For example, a 2 s ramp from 0 to 1 starting
            // at 1 s gives f = 0.5 at 2 s and opacity 0.5. The duration is not zero here, because
            // empty ranges took the branch above.
            double f = (time - change.range.start).seconds() / change.range.duration.seconds();
            result = float(change.from + (change.to - change.from) * f);
        }
    }
    return result;
}

} // namespace lumora::media
