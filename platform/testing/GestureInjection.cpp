/*
 * Drives gesture recognisers directly, without touch events. Each inject function turns its
 * gesture into one synthetic step and hands it to inject. inject searches from the target view up
 * through its superviews and delivers the step to every enabled, accepting recogniser on the first
 * view that has one. performGesture runs a whole begin-and-end gesture on a single recogniser and
 * then resets it.
 */
#include "testing/GestureInjection.h"

#include "ui/View.h"

#include <memory>
#include <vector>

namespace lumora::testing {

namespace {

using State = ui::GestureRecognizer::State;

bool inject(ui::View& target, ui::SyntheticGesture kind, State phase, double value,
            gfx::Point translation) {
    // Possible and Failed are not steps a gesture can be sent, so nothing is delivered.
    if (phase == State::Possible || phase == State::Failed)
        return false;
    for (ui::View* v = &target; v; v = v->superview()) {
        // Copy: an action may add or remove recognisers.
        std::vector<std::shared_ptr<ui::GestureRecognizer>> takers;
        for (const auto& r : v->gestureRecognizers())
            if (r->isEnabled() && r->acceptsSynthetic(kind))
                takers.push_back(r);
        // A view without a taker passes the step on to its superview. The first view with one ends
        // the search, so views above it get nothing.
        if (takers.empty())
            continue;
        for (auto& r : takers)
            r->applySynthetic(kind, phase, value, translation);
        return true;
    }
    return false;
}

double identityValue(ui::SyntheticGesture kind) {
    return kind == ui::SyntheticGesture::Pinch ? 1.0 : 0.0;
}

} // namespace

bool injectPinch(ui::View& target, double scaleStep, State phase) {
    return inject(target, ui::SyntheticGesture::Pinch, phase, scaleStep, {});
}

bool injectRotation(ui::View& target, double radians, State phase) {
    return inject(target, ui::SyntheticGesture::Rotation, phase, radians, {});
}

bool injectPan(ui::View& target, gfx::Point translation, State phase) {
    return inject(target, ui::SyntheticGesture::Pan, phase, 0, translation);
}

bool performGesture(ui::GestureRecognizer& recognizer, ui::SyntheticGesture kind, double value,
                    gfx::Point translation) {
    if (!recognizer.isEnabled() || !recognizer.acceptsSynthetic(kind))
        return false;
    // While the actions run, this holds a shared owner of the recogniser, so it survives an action
    // that removes it from its view. The owner is empty when no shared_ptr owns the recogniser.
    auto keep = recognizer.weak_from_this().lock();
    recognizer.applySynthetic(kind, State::Began, value, translation);
    // A recogniser that did not begin is not ended, but it is still reset.
    bool began = recognizer.state() == State::Began || recognizer.state() == State::Changed;
    if (began)
        recognizer.applySynthetic(kind, State::Ended, identityValue(kind), {});
    recognizer.reset();
    return began;
}

} // namespace lumora::testing
