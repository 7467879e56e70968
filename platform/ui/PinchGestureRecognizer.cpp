#include "ui/PinchGestureRecognizer.h"

#include <cmath>

namespace lumora::ui {

namespace {
// How far the spread must change before a pinch begins.
constexpr double kBeginThreshold = 0.04;
} // namespace

double PinchGestureRecognizer::spread() const {
    const Touches& t = trackedTouches();
    if (t.size() < 2)
        return 0;
    return std::hypot(t[1].windowLocation.x - t[0].windowLocation.x,
                      t[1].windowLocation.y - t[0].windowLocation.y);
}

void PinchGestureRecognizer::setScale(double scale) {
    scale_ = baseScale_ = scale;
    baseSpread_ = spread();
}

void PinchGestureRecognizer::touchesBegan(const Touches& touches, const Event& event) {
    GestureRecognizer::touchesBegan(touches, event);
    if (trackedTouches().size() == 2 && state() == State::Possible) {
        baseSpread_ = spread();
        baseScale_ = scale_ = 1;
        lastTime_ = event.timestamp;
    }
}

void PinchGestureRecognizer::touchesMoved(const Touches& touches, const Event& event) {
    GestureRecognizer::touchesMoved(touches, event);
    if (trackedTouches().size() < 2 || baseSpread_ <= 0)
        return;
    double now = baseScale_ * spread() / baseSpread_;
    double dt = event.timestamp - lastTime_;
    if (dt > 0)
        velocity_ = (now - scale_) / dt;
    lastTime_ = event.timestamp;
    scale_ = now;
    if (state() == State::Possible) {
        if (std::abs(scale_ / baseScale_ - 1) >= kBeginThreshold)
            setState(State::Began);
        return;
    }
    if (state() == State::Began || state() == State::Changed)
        setState(State::Changed);
}

void PinchGestureRecognizer::touchesEnded(const Touches& touches, const Event& event) {
    GestureRecognizer::touchesEnded(touches, event);
    if (trackedTouches().size() >= 2)
        return;
    if (state() == State::Began || state() == State::Changed)
        setState(State::Ended);
    else if (state() == State::Possible && trackedTouches().empty())
        setState(State::Failed);
}

void PinchGestureRecognizer::reset() {
    GestureRecognizer::reset();
    scale_ = baseScale_ = 1;
    baseSpread_ = 0;
    velocity_ = 0;
}

void PinchGestureRecognizer::applySynthetic(SyntheticGesture kind, State state, double value,
                                            gfx::Point) {
    if (kind != SyntheticGesture::Pinch || !(value > 0) || !std::isfinite(value))
        return;
    if (state == State::Began && this->state() != State::Possible)
        reset();
    if (state == State::Changed && this->state() == State::Possible)
        state = State::Began;
    scale_ *= value;
    baseScale_ = scale_;
    setState(state);
    if (state == State::Ended || state == State::Cancelled || this->state() == State::Failed)
        reset();
}

} // namespace lumora::ui
