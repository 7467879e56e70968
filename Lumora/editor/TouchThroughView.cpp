/*
 * Hit-testing that ignores the layer itself, so only its subviews catch touches.
 */
#include "editor/TouchThroughView.h"

namespace lumora {

ui::View* TouchThroughView::hitTest(gfx::Point point) {
    ui::View* hit = ui::View::hitTest(point);
    return hit == this ? nullptr : hit;
}

} // namespace lumora
