/*
 * Draws one thumb as a rounded rectangle inset by 2 points. The fill comes from the slider's thumb
 * tint, and the stroke uses this view's own colour and width. A 10% black wash is laid over it
 * while the thumb is highlighted. Nothing is drawn until the slider pointer is set.
 */
#include "common/RangeSliderThumbLayer.h"

#include "common/RangeSlider.h"
#include "gfx/GraphicsContext.h"

namespace lumora {

RangeSliderThumbLayer::RangeSliderThumbLayer() {
    setUserInteractionEnabled(false);
}

RangeSliderThumbLayer::RangeSliderThumbLayer(const RangeSliderThumbLayer&)
    : RangeSliderThumbLayer() {}

void RangeSliderThumbLayer::draw(gfx::GraphicsContext& context, const gfx::Rect&) {
    if (!rangeSlider)
        return;
    gfx::Rect thumb = bounds().insetBy(2, 2);
    // A curvaceousness of 1 makes the corner radius half the height, giving a pill shape; 0 gives
    // square corners.
    double cornerRadius = thumb.size.height * rangeSlider->curvaceousness() / 2;
    context.setFillColor(rangeSlider->thumbTintColor());
    context.fillRoundedRect(thumb, cornerRadius);
    context.setStrokeColor(strokeColor);
    context.setLineWidth(lineWidth);
    context.strokeRoundedRect(thumb, cornerRadius);
    if (highlighted) {
        context.setFillColor({0, 0, 0, 0.1});
        context.fillRoundedRect(thumb, cornerRadius);
    }
}

} // namespace lumora
