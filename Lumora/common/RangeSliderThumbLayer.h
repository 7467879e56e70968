#pragma once

#include "gfx/Color.h"
#include "ui/View.h"

namespace lumora {

class RangeSlider;

// Draws one thumb of the range slider, darker while it is dragged.
class RangeSliderThumbLayer : public ui::View {
public:
    RangeSliderThumbLayer();
    // A copy starts fresh: it does not take over the fields of `other`.
    RangeSliderThumbLayer(const RangeSliderThumbLayer& other);

    bool highlighted = false;
    // The owning slider, not owned; none until the slider sets it up.
    RangeSlider* rangeSlider = nullptr;
    gfx::Color strokeColor = gfx::Color{0.5, 0.5, 0.5, 1};
    double lineWidth = 0.5;
    double contentsScale = 1;

    void draw(gfx::GraphicsContext& context, const gfx::Rect& dirty) override;
};

} // namespace lumora
