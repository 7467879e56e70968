/*
 * Draws the track as a rounded rectangle in the slider's track tint. It then overlays a plain
 * rectangle in the highlight tint, running from the lower thumb's centre to the upper thumb's
 * centre. Nothing is drawn while the slider pointer is unset.
 */
#include "common/RangeSliderTrackLayer.h"

#include "common/RangeSlider.h"
#include "gfx/GraphicsContext.h"

namespace lumora {

RangeSliderTrackLayer::RangeSliderTrackLayer() {
    setUserInteractionEnabled(false);
}

RangeSliderTrackLayer::RangeSliderTrackLayer(const RangeSliderTrackLayer&)
    : RangeSliderTrackLayer() {}

void RangeSliderTrackLayer::draw(gfx::GraphicsContext& context, const gfx::Rect&) {
    if (!rangeSlider)
        return;
    gfx::Rect area = bounds();
    // This uses the same rounding rule as the thumbs: curvaceousness 1 makes the radius half the
    // track's height.
    double cornerRadius = area.size.height * rangeSlider->curvaceousness() / 2;
    context.setFillColor(rangeSlider->trackTintColor());
    context.fillRoundedRect(area, cornerRadius);

    // The track spans the slider's width, so thumb centres are x positions here.
    double lower = rangeSlider->positionForValue(rangeSlider->lowerValue());
    double upper = rangeSlider->positionForValue(rangeSlider->upperValue());
    context.setFillColor(rangeSlider->trackHighlightTintColor());
    // The highlight is a square-cornered rectangle drawn over the full height of the track, so it
    // is not clipped to the rounded ends.
    context.fillRect({lower, 0, upper - lower, area.size.height});
}

} // namespace lumora
