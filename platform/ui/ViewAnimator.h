#pragma once

#include "gfx/AffineTransform.h"
#include "gfx/Rect.h"
#include "ui/View.h"

#include <functional>

namespace lumora::ui {

// What an animation moves; the state a view shows at a moment.
struct PresentedState {
    gfx::Point center;
    gfx::Rect bounds;
    gfx::AffineTransform transform;
    double alpha = 1;
};

enum class AnimatedProperty { Center, Bounds, Transform, Alpha };

// Runs View::animate: records the views an animation block changes, then
// shows each changed property moving from its old to its new value on the
// main run loop's clock. Main thread only.
class ViewAnimator {
public:
    static void animate(double duration, double delay, AnimationCurve curve,
                        const std::function<void()>& block, std::function<void(bool)> completion);
    // Called by a view's setter before a property changes.
    static void willChange(View& view, AnimatedProperty property);
    static PresentedState presented(const View& view);
    static bool isAnimating(const View& view);
    static void forget(const View* view);
    static bool enabled();
    static void setEnabled(bool enabled);
    static void withoutAnimation(const std::function<void()>& block);
};

} // namespace lumora::ui
