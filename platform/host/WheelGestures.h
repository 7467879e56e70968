#pragma once

#include "gfx/Point.h"
#include "ui/GestureRecognizer.h"

#include <memory>

namespace lumora::ui {
class View;
class Window;
} // namespace lumora::ui

namespace lumora::host {

// Two-finger gestures from a mouse wheel: Ctrl+wheel pinches and
// Shift+wheel rotates the view under the pointer. It finds a recogniser that
// accepts the kind on that view or its ancestors and hands it each wheel
// step through its synthetic entry point.
class WheelGestures {
public:
    // The first enabled recogniser accepting `kind` on `view` or its
    // ancestors, nearest first.
    static ui::GestureRecognizer* recognizerFor(ui::View& view, ui::SyntheticGesture kind);
    static ui::GestureRecognizer* recognizerAt(ui::Window& window, gfx::Point point,
                                               ui::SyntheticGesture kind);

    // One wheel step: the first step of a run begins the gesture, later
    // ones change it; it ends once the wheel has rested a moment.
    void wheelStep(ui::Window& window, gfx::Point point, ui::SyntheticGesture kind, double value);
    // Ends a run at once (the host's window lost focus, say).
    void endRun();

    static constexpr double kRestSeconds = 0.3;

private:
    std::weak_ptr<ui::GestureRecognizer> active_;
    ui::SyntheticGesture activeKind_ = ui::SyntheticGesture::Pinch;
    // Counts steps; the rest timer of an older step does nothing. Timers
    // hold it weakly, so they outlive the wheel safely.
    std::shared_ptr<unsigned> generation_ = std::make_shared<unsigned>(0);
};

} // namespace lumora::host
