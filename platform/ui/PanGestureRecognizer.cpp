/*
 * Tracks the centroid of the recogniser's touches in window coordinates. Translation is that
 * centroid minus a stored origin, and velocity comes from the last two moves. When a finger joins
 * or leaves, the origin shifts, so the translation does not jump. touchesMoved takes the gesture
 * from Possible to Began once the travel reaches minimumDistance, and to Changed after that.
 * Results reach a view's coordinates by converting two points and subtracting. Synthetic pans add
 * straight to the current point and reset once they finish.
 */
#include "ui/PanGestureRecognizer.h"

#include "ui/View.h"

#include <cmath>

namespace lumora::ui {

// Converting both the zero point and the vector, then subtracting, cancels the view's position and
// leaves only its scale and rotation. A null view means window coordinates, so the vector is
// returned unchanged.
gfx::Point vectorFromWindow(gfx::Point vector, const View* to) {
    if (!to)
        return vector;
    gfx::Point a = to->convertPointFrom({0, 0}, nullptr);
    gfx::Point b = to->convertPointFrom(vector, nullptr);
    return b - a;
}

gfx::Point vectorToWindow(gfx::Point vector, const View* from) {
    if (!from)
        return vector;
    gfx::Point a = from->convertPointTo({0, 0}, nullptr);
    gfx::Point b = from->convertPointTo(vector, nullptr);
    return b - a;
}

gfx::Point PanGestureRecognizer::centroid() const {
    gfx::Point sum;
    for (const auto& t : trackedTouches()) {
        sum.x += t.windowLocation.x;
        sum.y += t.windowLocation.y;
    }
    // With no touches the divisor is 1, so the empty sum gives (0,0) instead of a division by
    // zero.
    double n = trackedTouches().empty() ? 1.0 : static_cast<double>(trackedTouches().size());
    return {sum.x / n, sum.y / n};
}

gfx::Point PanGestureRecognizer::translation(const View* in) const {
    return vectorFromWindow(current_ - origin_, in);
}

void PanGestureRecognizer::setTranslation(gfx::Point translation, const View* in) {
    // This is the inverse of translation(): it picks the origin so that translation(in) returns
    // the given value. Setting zero makes the origin equal the current point, so later travel is
    // measured from here.
    origin_ = current_ - vectorToWindow(translation, in);
}

void PanGestureRecognizer::moveViewByTranslation(const View* in) {
    if (state() != State::Began && state() != State::Changed)
        return;
    View* moved = view();
    if (!moved)
        return;
    gfx::Point moveBy = translation(in);
    gfx::Point center = moved->center();
    moved->setCenter({center.x + moveBy.x, center.y + moveBy.y});
    // Zeroing the translation after moving means each call moves the view only by the travel since
    // the previous call, not by the whole drag again.
    setTranslation({0, 0}, in);
}

gfx::Point PanGestureRecognizer::velocity(const View* in) const {
    return vectorFromWindow(windowVelocity_, in);
}

void PanGestureRecognizer::touchesBegan(const Touches& touches, const Event& event) {
    // The centroid is read before the base class adds the new touches, so the shift they cause can
    // be measured. Example: one finger at (100,100) with origin (80,100) gives translation (20,0).
    // A second finger at (200,100) moves the centroid to (150,100), so the origin moves by 50 to
    // (130,100) and the translation stays (20,0).
    gfx::Point before = centroid();
    bool first = trackedTouches().empty();
    GestureRecognizer::touchesBegan(touches, event);
    gfx::Point after = centroid();
    if (first) {
        origin_ = current_ = after;
        windowVelocity_ = {};
    } else {
        // A finger joining moves the centroid; keep the translation steady.
        origin_ = origin_ + (after - before);
        current_ = after;
    }
    lastMoveTime_ = event.timestamp;
}

void PanGestureRecognizer::touchesMoved(const Touches& touches, const Event& event) {
    GestureRecognizer::touchesMoved(touches, event);
    gfx::Point now = centroid();
    // Velocity is measured against current_ before it is updated. A zero or negative dt keeps the
    // previous velocity rather than dividing by zero.
    double dt = event.timestamp - lastMoveTime_;
    if (dt > 0)
        windowVelocity_ = {(now.x - current_.x) / dt, (now.y - current_.y) / dt};
    lastMoveTime_ = event.timestamp;
    current_ = now;
    // A move of (6,8) from the origin is exactly 10 points, so it begins. The return keeps the
    // same move from also reporting Changed.
    if (state() == State::Possible) {
        gfx::Point d = current_ - origin_;
        if (std::hypot(d.x, d.y) >= minimumDistance)
            setState(State::Began);
        return;
    }
    if (state() == State::Began || state() == State::Changed)
        setState(State::Changed);
}

void PanGestureRecognizer::touchesEnded(const Touches& touches, const Event& event) {
    gfx::Point before = centroid();
    GestureRecognizer::touchesEnded(touches, event);
    // When the last finger lifts, a pan that had begun ends, and one that never travelled far
    // enough fails.
    if (trackedTouches().empty()) {
        if (state() == State::Began || state() == State::Changed)
            setState(State::Ended);
        else if (state() == State::Possible)
            setState(State::Failed);
        return;
    }
    // A finger leaving moves the centroid; keep the translation steady.
    gfx::Point after = centroid();
    origin_ = origin_ + (after - before);
    current_ = after;
}

void PanGestureRecognizer::reset() {
    GestureRecognizer::reset();
    origin_ = current_ = {};
    windowVelocity_ = {};
}

void PanGestureRecognizer::applySynthetic(SyntheticGesture kind, State state, double,
                                          gfx::Point translation) {
    if (kind != SyntheticGesture::Pan)
        return;
    // A synthetic Began arriving while a pan is already under way starts over from a clean state.
    if (state == State::Began && this->state() != State::Possible)
        reset();
    // A Changed with no Began before it is promoted, so targets still see the gesture start.
    if (state == State::Changed && this->state() == State::Possible)
        state = State::Began;
    // Only current_ moves, so synthetic steps add up in the translation. They are given in the
    // view's coordinates and converted to the window's.
    current_ = current_ + vectorToWindow(translation, view());
    setState(state);
    // After a finish, or if the state ended up Failed, everything is cleared for the next gesture.
    if (state == State::Ended || state == State::Cancelled || this->state() == State::Failed)
        reset();
}

} // namespace lumora::ui
