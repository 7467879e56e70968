#include "ui/RotationGestureRecognizer.h"

#include <cmath>
#include <numbers>

namespace lumora::ui {

namespace {
// How far the fingers must turn before a rotation begins (radians).
constexpr double kBeginThreshold = 0.07;
} // namespace

double RotationGestureRecognizer::angle() const {
    const Touches& t = trackedTouches();
    if (t.size() < 2)
        return 0;
    // y grows downwards, so atan2 grows clockwise on screen.
    return std::atan2(t[1].windowLocation.y - t[0].windowLocation.y,
                      t[1].windowLocation.x - t[0].windowLocation.x);
}

void RotationGestureRecognizer::setRotation(double radians) {
    rotation_ = baseRotation_ = radians;
    baseAngle_ = unwrapped_;
}

void RotationGestureRecognizer::touchesBegan(const Touches& touches, const Event& event) {
    GestureRecognizer::touchesBegan(touches, event);
    if (trackedTouches().size() == 2 && state() == State::Possible) {
        lastAngle_ = unwrapped_ = baseAngle_ = angle();
        rotation_ = baseRotation_ = 0;
        lastTime_ = event.timestamp;
    }
}

void RotationGestureRecognizer::touchesMoved(const Touches& touches, const Event& event) {
    GestureRecognizer::touchesMoved(touches, event);
    if (trackedTouches().size() < 2)
        return;
    double a = angle();
    double step = a - lastAngle_;
    // Follow the shortest way round, so crossing ±pi does not jump a turn.
    while (step > std::numbers::pi)
        step -= 2 * std::numbers::pi;
    while (step < -std::numbers::pi)
        step += 2 * std::numbers::pi;
    lastAngle_ = a;
    unwrapped_ += step;
    double now = baseRotation_ + (unwrapped_ - baseAngle_);
    double dt = event.timestamp - lastTime_;
    if (dt > 0)
        velocity_ = (now - rotation_) / dt;
    lastTime_ = event.timestamp;
    rotation_ = now;
    if (state() == State::Possible) {
        if (std::abs(rotation_ - baseRotation_) >= kBeginThreshold)
            setState(State::Began);
        return;
    }
    if (state() == State::Began || state() == State::Changed)
        setState(State::Changed);
}

void RotationGestureRecognizer::touchesEnded(const Touches& touches, const Event& event) {
    GestureRecognizer::touchesEnded(touches, event);
    if (trackedTouches().size() >= 2)
        return;
    if (state() == State::Began || state() == State::Changed)
        setState(State::Ended);
    else if (state() == State::Possible && trackedTouches().empty())
        setState(State::Failed);
}

void RotationGestureRecognizer::reset() {
    GestureRecognizer::reset();
    rotation_ = baseRotation_ = baseAngle_ = lastAngle_ = unwrapped_ = 0;
    velocity_ = 0;
}

void RotationGestureRecognizer::applySynthetic(SyntheticGesture kind, State state, double value,
                                               gfx::Point) {
    if (kind != SyntheticGesture::Rotation || !std::isfinite(value))
        return;
    if (state == State::Began && this->state() != State::Possible)
        reset();
    if (state == State::Changed && this->state() == State::Possible)
        state = State::Began;
    rotation_ += value;
    baseRotation_ = rotation_;
    setState(state);
    if (state == State::Ended || state == State::Cancelled || this->state() == State::Failed)
        reset();
}

} // namespace lumora::ui
