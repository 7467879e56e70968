/*
 * Base recogniser: keeps the touches it is handed, one per identifier, and moves through states by
 * setState, which gates the start of a gesture and runs the actions. A move from Possible to Began
 * or Ended goes ahead only when the recogniser is enabled, its delegate (if any) agrees and the
 * arbiter (if set) agrees. Otherwise the state becomes Failed and no action runs. Touch handlers
 * and applySynthetic drive setState.
 */
#include "ui/GestureRecognizer.h"

#include "ui/View.h"

#include <algorithm>

namespace lumora::ui {

GestureRecognizer::GestureRecognizer() = default;
GestureRecognizer::~GestureRecognizer() = default;

void GestureRecognizer::setEnabled(bool enabled) {
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    // Disabling a gesture in progress cancels it, which runs the actions with Cancelled.
    if (!enabled && (state_ == State::Began || state_ == State::Changed))
        setState(State::Cancelled);
}

void GestureRecognizer::addTarget(Action action) {
    if (action)
        actions_.push_back(std::move(action));
}

void GestureRecognizer::removeAllTargets() {
    actions_.clear();
}

// The centroid of the tracked touches: touches at (0,0) and (10,20) give (5,10), and no touches
// give the default point.
gfx::Point GestureRecognizer::location(const View* in) const {
    if (touches_.empty())
        return {};
    gfx::Point sum;
    for (const auto& touch : touches_) {
        gfx::Point p = touch.location(in);
        sum.x += p.x;
        sum.y += p.y;
    }
    double n = static_cast<double>(touches_.size());
    return {sum.x / n, sum.y / n};
}

void GestureRecognizer::touchesBegan(const Touches& touches, const Event&) {
    for (const auto& touch : touches) {
        // A repeated identifier replaces its old entry, so touches_ holds each identifier once.
        std::erase_if(touches_, [&](const Touch& t) { return t.identifier == touch.identifier; });
        touches_.push_back(touch);
    }
}

void GestureRecognizer::touchesMoved(const Touches& touches, const Event&) {
    for (const auto& touch : touches)
        for (auto& tracked : touches_)
            if (tracked.identifier == touch.identifier)
                tracked = touch;
}

void GestureRecognizer::touchesEnded(const Touches& touches, const Event&) {
    for (const auto& touch : touches)
        std::erase_if(touches_, [&](const Touch& t) { return t.identifier == touch.identifier; });
}

void GestureRecognizer::touchesCancelled(const Touches& touches, const Event& event) {
    touchesEnded(touches, event);
    // A gesture in progress becomes Cancelled and runs the actions; one not yet begun becomes
    // Failed, which runs none.
    if (state_ == State::Began || state_ == State::Changed)
        setState(State::Cancelled);
    else if (state_ == State::Possible)
        setState(State::Failed);
}

void GestureRecognizer::reset() {
    state_ = State::Possible;
    touches_.clear();
}

void GestureRecognizer::applySynthetic(SyntheticGesture, State, double, gfx::Point) {}

bool GestureRecognizer::canRecognizeSimultaneously(GestureRecognizer& other) {
    if (delegate_ && delegate_->shouldRecognizeSimultaneously(*this, other))
        return true;
    // The delegate of either side can allow the pair; this recogniser's own delegate is asked
    // first.
    return other.delegate_ && other.delegate_->shouldRecognizeSimultaneously(other, *this);
}

void GestureRecognizer::setState(State state) {
    bool starting = state_ == State::Possible && (state == State::Began || state == State::Ended);
    if (starting) {
        bool allowed = enabled_ && (!delegate_ || delegate_->gestureRecognizerShouldBegin(*this));
        if (allowed && arbiter_)
            allowed = arbiter_(*this);
        if (!allowed) {
            state_ = State::Failed;
            return;
        }
    }
    state_ = state;
    if (state == State::Began || state == State::Changed || state == State::Ended ||
        state == State::Cancelled)
        sendActions();
}

void GestureRecognizer::sendActions() {
    // Keep ourselves alive: an action may detach us from our view.
    auto self = weak_from_this().lock();
    auto actions = actions_;
    for (auto& action : actions)
        action(*this);
}

} // namespace lumora::ui
