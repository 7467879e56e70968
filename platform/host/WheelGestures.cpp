/*
 * Turns runs of wheel steps into synthetic gestures on a gesture recognizer. The first step of a
 * run hit-tests the window and begins the nearest recognizer that accepts that kind. Later steps
 * of the same kind change it. A step of another kind, a rest of kRestSeconds with no step, or
 * endRun() ends it. The recognizer is held only weakly in active_. The shared generation_ counter
 * lets a timer know whether a newer step or an end came after it.
 */
#include "host/WheelGestures.h"

#include "foundation/DispatchQueue.h"
#include "ui/View.h"
#include "ui/Window.h"

namespace lumora::host {

using State = ui::GestureRecognizer::State;

ui::GestureRecognizer* WheelGestures::recognizerFor(ui::View& view, ui::SyntheticGesture kind) {
    // The search walks from the hit view up through its superviews, so the nearest enabled
    // recognizer that accepts the kind wins.
    for (ui::View* v = &view; v; v = v->superview())
        for (auto& recognizer : v->gestureRecognizers())
            if (recognizer->isEnabled() && recognizer->acceptsSynthetic(kind))
                return recognizer.get();
    return nullptr;
}

ui::GestureRecognizer* WheelGestures::recognizerAt(ui::Window& window, gfx::Point point,
                                                   ui::SyntheticGesture kind) {
    // Layout runs first, so hit testing sees current frames.
    window.layoutIfNeeded();
    ui::View* hit = window.hitTest(point);
    return hit ? recognizerFor(*hit, kind) : nullptr;
}

// The value that leaves the view unchanged: scale 1 for a pinch, angle 0 for a rotation. endRun()
// passes it when ending a run.
static double identityValue(ui::SyntheticGesture kind) {
    return kind == ui::SyntheticGesture::Pinch ? 1.0 : 0.0;
}

void WheelGestures::wheelStep(ui::Window& window, gfx::Point point, ui::SyntheticGesture kind,
                              double value) {
    auto active = active_.lock();
    // Switching between pinch and rotation ends the current run before a new one begins.
    if (active && activeKind_ != kind) {
        endRun();
        active.reset();
    }
    if (!active) {
        ui::GestureRecognizer* found = recognizerAt(window, point, kind);
        if (!found)
            return;
        active = found->shared_from_this();
        active_ = active;
        activeKind_ = kind;
        active->applySynthetic(kind, State::Began, value, {});
        // The recognizer may refuse to begin, in which case it is reset and the run is never
        // started.
        if (active->state() != State::Began && active->state() != State::Changed) {
            active->reset();
            active_.reset();
            return;
        }
    } else {
        active->applySynthetic(kind, State::Changed, value, {});
    }
    // Each step bumps the generation, and only a timer holding the newest value ends the run. For
    // example, after steps that set 3 and then 4, the first timer sees 4 ≠ 3 and does nothing.
    unsigned generation = ++*generation_;
    // The timer reaches the counter through a weak pointer. If the counter is gone when the timer
    // fires, the lock fails and endRun() is not called.
    std::weak_ptr<unsigned> token = generation_;
    foundation::DispatchQueue::main().asyncAfter(kRestSeconds, [this, token, generation] {
        auto current = token.lock();
        if (current && *current == generation)
            endRun();
    });
}

void WheelGestures::endRun() {
    // Bumping the generation here makes every pending rest timer do nothing.
    ++*generation_;
    auto active = active_.lock();
    active_.reset();
    if (!active)
        return;
    // The recognizer is ended only if it is still in progress; it is reset in every case.
    if (active->state() == State::Began || active->state() == State::Changed)
        active->applySynthetic(activeKind_, State::Ended, identityValue(activeKind_), {});
    active->reset();
}

} // namespace lumora::host
