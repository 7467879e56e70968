#pragma once

#include "gfx/Color.h"
#include "kits/ProgressHud.h"
#include "ui/View.h"

namespace lumora::kits {

// A turning activity indicator: a ring with a bright arc (flat) or twelve
// fading spokes (native). Its angle follows the clock, so each redraw shows
// it further on.
class SpinnerView : public ui::View {
public:
    SpinnerView();

    void setAnimationType(ProgressHudAnimationType type);
    void setColor(gfx::Color color);

    void draw(gfx::GraphicsContext& context, const gfx::Rect& dirty) override;

private:
    ProgressHudAnimationType type_ = ProgressHudAnimationType::Flat;
    gfx::Color color_ = gfx::Color::black();
};

} // namespace lumora::kits
