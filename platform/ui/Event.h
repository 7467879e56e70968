#pragma once

#include "ui/Touch.h"

namespace lumora::ui {

// The touches of one delivery: every finger currently down, of which the
// `Touches` argument of a hook holds the ones that changed.
struct Event {
    double timestamp = 0;
    Touches allTouches;
};

} // namespace lumora::ui
