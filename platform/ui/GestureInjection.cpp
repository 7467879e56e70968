/*
 * Delivers one synthetic gesture step to the target's view chain. Starting at the target and
 * walking up the superviews, the first view with any enabled recogniser that accepts the kind gets
 * the step on all such recognisers, and the walk stops there.
 */
#include "ui/GestureInjection.h"

#include <memory>
#include <vector>

#include "ui/View.h"

namespace lumora::ui {

namespace {

bool inject(View& target, SyntheticGesture kind, GestureRecognizer::State phase, double value,
            gfx::Point translation) {
    using State = GestureRecognizer::State;
    // Possible and Failed phases are rejected before any view is visited.
    if (phase == State::Possible || phase == State::Failed)
        return false;
    for (View* v = &target; v; v = v->superview()) {
        // Copy: an action may add or remove recognisers.
        std::vector<std::shared_ptr<GestureRecognizer>> takers;
        for (const auto& r : v->gestureRecognizers())
            if (r->isEnabled() && r->acceptsSynthetic(kind))
                takers.push_back(r);
        if (takers.empty())
            continue;
        for (auto& r : takers)
            r->applySynthetic(kind, phase, value, translation);
        return true;
    }
    return false;
}

} // namespace

bool injectPinch(View& target, double scaleStep, GestureRecognizer::State phase) {
    return inject(target, SyntheticGesture::Pinch, phase, scaleStep, {});
}

bool injectRotation(View& target, double radians, GestureRecognizer::State phase) {
    return inject(target, SyntheticGesture::Rotation, phase, radians, {});
}

bool injectPan(View& target, gfx::Point translation, GestureRecognizer::State phase) {
    // A pan carries no scalar value, so it passes 0, while pinch and rotation pass a zero
    // translation.
    return inject(target, SyntheticGesture::Pan, phase, 0, translation);
}

} // namespace lumora::ui
