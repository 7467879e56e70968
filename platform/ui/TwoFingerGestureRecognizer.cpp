/*
 * A scale (multiplied from 1) or an angle (added from 0) follows two fingers through the
 * recogniser states. The second finger landing restarts the value and has the subclass fix a start
 * in startMeasuring; moves ask measure for the new value, and lifting below two fingers ends the
 * gesture. Synthetic input of the same kind steps the value directly.
 */
#include "ui/TwoFingerGestureRecognizer.h"

#include <cmath>

namespace lumora::ui {

TwoFingerGestureRecognizer::TwoFingerGestureRecognizer(SyntheticGesture kind, Steps steps,
                                                       double beginThreshold)
    : kind_(kind), steps_(steps), beginThreshold_(beginThreshold), value_(identity()),
      baseValue_(value_) {}

void TwoFingerGestureRecognizer::setValue(double value) {
    value_ = baseValue_ = value;
}

gfx::Point TwoFingerGestureRecognizer::fingerVector() const {
    const Touches& t = trackedTouches();
    if (t.size() < 2)
        return {};
    return {t[1].windowLocation.x - t[0].windowLocation.x,
            t[1].windowLocation.y - t[0].windowLocation.y};
}

void TwoFingerGestureRecognizer::touchesBegan(const Touches& touches, const Event& event) {
    GestureRecognizer::touchesBegan(touches, event);
    // Only when the count reaches exactly two and nothing has begun; a third finger does not
    // restart.
    if (trackedTouches().size() == 2 && state() == State::Possible) {
        startMeasuring();
        value_ = baseValue_ = identity();
        lastTime_ = event.timestamp;
    }
}

void TwoFingerGestureRecognizer::touchesMoved(const Touches& touches, const Event& event) {
    GestureRecognizer::touchesMoved(touches, event);
    if (trackedTouches().size() < 2)
        return;
    std::optional<double> now = measure(baseValue_);
    if (!now)
        return;
    double dt = event.timestamp - lastTime_;
    // Events sharing a timestamp keep the previous velocity.
    if (dt > 0)
        velocity_ = (*now - value_) / dt;
    lastTime_ = event.timestamp;
    value_ = *now;
    if (state() == State::Possible) {
        // A scale's change is relative: from base 1, a value of 1.08 counts as 0.08, which begins
        // the gesture against a threshold of 0.05.
        double moved = steps_ == Steps::Multiply ? value_ / baseValue_ - 1 : value_ - baseValue_;
        if (std::abs(moved) >= beginThreshold_)
            setState(State::Began);
        return;
    }
    if (state() == State::Began || state() == State::Changed)
        setState(State::Changed);
}

void TwoFingerGestureRecognizer::touchesEnded(const Touches& touches, const Event& event) {
    GestureRecognizer::touchesEnded(touches, event);
    if (trackedTouches().size() >= 2)
        return;
    // With fewer than two fingers an active gesture ends; one that never began fails only once
    // every finger has lifted.
    if (state() == State::Began || state() == State::Changed)
        setState(State::Ended);
    else if (state() == State::Possible && trackedTouches().empty())
        setState(State::Failed);
}

void TwoFingerGestureRecognizer::reset() {
    GestureRecognizer::reset();
    value_ = baseValue_ = identity();
    velocity_ = 0;
    startMeasuring();
}

void TwoFingerGestureRecognizer::applySynthetic(SyntheticGesture kind, State state, double value,
                                                gfx::Point) {
    if (kind != kind_ || !std::isfinite(value))
        return;
    // A zero or negative factor would flip or collapse the content.
    if (steps_ == Steps::Multiply && !(value > 0))
        return;
    // A new Began during an active gesture starts over from identity.
    if (state == State::Began && this->state() != State::Possible)
        reset();
    // A Changed with no Began before it is taken as the start.
    if (state == State::Changed && this->state() == State::Possible)
        state = State::Began;
    value_ = steps_ == Steps::Multiply ? value_ * value : value_ + value;
    // The stepped value becomes the base, so 1.2 stepped by 1.5 gives 1.8 and later moves measure
    // from there.
    baseValue_ = value_;
    setState(state);
    if (state == State::Ended || state == State::Cancelled || this->state() == State::Failed)
        reset();
}

} // namespace lumora::ui
