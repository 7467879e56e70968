#pragma once

#include "gfx/Point.h"

#include <memory>
#include <vector>

namespace lumora::ui {

class View;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

// One finger (or the mouse) on the window. Locations are kept in window
// coordinates and converted on request, so a touch stays valid while views
// move underneath it.
struct Touch {
    int identifier = 0;
    TouchPhase phase = TouchPhase::Began;
    gfx::Point windowLocation;
    gfx::Point previousWindowLocation;
    int tapCount = 1;
    double timestamp = 0;
    // The view the touch began in; empty when that view has gone.
    std::weak_ptr<View> view;

    // `in` null gives window coordinates.
    gfx::Point location(const View* in) const;
    gfx::Point previousLocation(const View* in) const;
};

using Touches = std::vector<Touch>;

} // namespace lumora::ui
