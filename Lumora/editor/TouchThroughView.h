#pragma once

#include "ui/View.h"

namespace lumora {

// A transparent layer over other views: its subviews take touches, the
// layer itself lets them through to whatever lies beneath.
class TouchThroughView : public ui::View {
public:
    using ui::View::View;

    ui::View* hitTest(gfx::Point point) override;
};

} // namespace lumora
