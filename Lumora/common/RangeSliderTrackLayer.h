#pragma once

#include "ui/View.h"

namespace lumora {

class RangeSlider;

// Draws the range slider's track and the highlighted span between the
// thumb centres.
class RangeSliderTrackLayer : public ui::View {
public:
    RangeSliderTrackLayer();
    // A copy starts fresh: it does not take over the fields of `other`.
    RangeSliderTrackLayer(const RangeSliderTrackLayer& other);

    // The owning slider, not owned; none until the slider sets it up.
    RangeSlider* rangeSlider = nullptr;
    double contentsScale = 1;

    void draw(gfx::GraphicsContext& context, const gfx::Rect& dirty) override;
};

} // namespace lumora
