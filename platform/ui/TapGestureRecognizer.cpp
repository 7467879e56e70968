#include "ui/TapGestureRecognizer.h"

#include "foundation/Clock.h"
#include "ui/View.h"

#include <cmath>

namespace lumora::ui {

namespace {
double distance(gfx::Point a, gfx::Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

gfx::Point centroid(const Touches& touches) {
    gfx::Point sum;
    for (const auto& t : touches) {
        sum.x += t.windowLocation.x;
        sum.y += t.windowLocation.y;
    }
    double n = touches.empty() ? 1.0 : static_cast<double>(touches.size());
    return {sum.x / n, sum.y / n};
}
} // namespace

gfx::Point TapGestureRecognizer::location(const View* in) const {
    if (!trackedTouches().empty())
        return GestureRecognizer::location(in);
    // Once recognised the fingers are up: report where the taps were.
    return in ? in->convertPointFrom(lastLocation_, nullptr) : lastLocation_;
}

void TapGestureRecognizer::touchesBegan(const Touches& touches, const Event& event) {
    bool firstFinger = trackedTouches().empty();
    GestureRecognizer::touchesBegan(touches, event);
    if (state() != State::Possible)
        return;
    if (!firstFinger) {
        maxTouches_ = std::max(maxTouches_, trackedTouches().size());
        return;
    }
    gfx::Point where = centroid(trackedTouches());
    if (awaitingNextTap_) {
        if (event.timestamp - lastTapEnd_ > maximumTapInterval ||
            distance(where, firstLocation_) > allowableMovement) {
            // Too late or too far for the same gesture: this is a new first tap.
            tapsDone_ = 0;
        }
        awaitingNextTap_ = false;
    }
    if (tapsDone_ == 0)
        firstLocation_ = where;
    touchStart_ = event.timestamp;
    maxTouches_ = trackedTouches().size();
}

void TapGestureRecognizer::touchesMoved(const Touches& touches, const Event& event) {
    GestureRecognizer::touchesMoved(touches, event);
    if (state() != State::Possible)
        return;
    if (distance(centroid(trackedTouches()), firstLocation_) > allowableMovement)
        fail();
}

void TapGestureRecognizer::touchesEnded(const Touches& touches, const Event& event) {
    gfx::Point where = centroid(trackedTouches());
    GestureRecognizer::touchesEnded(touches, event);
    if (state() != State::Possible || !trackedTouches().empty())
        return;
    if (event.timestamp - touchStart_ > maximumTapDuration ||
        static_cast<int>(maxTouches_) != touchesRequired_) {
        fail();
        return;
    }
    lastLocation_ = where;
    ++tapsDone_;
    if (tapsDone_ >= tapsRequired_) {
        setState(State::Ended);
        return;
    }
    awaitingNextTap_ = true;
    lastTapEnd_ = event.timestamp;
}

void TapGestureRecognizer::fail() {
    failedByMe_ = true;
    tapsDone_ = 0;
    awaitingNextTap_ = false;
    setState(State::Failed);
}

void TapGestureRecognizer::reset() {
    if (state() == State::Failed && !failedByMe_ && tapsRequired_ > 1) {
        countPreemptedTap();
        return;
    }
    // The window resets recognisers whenever all fingers are up; a tap that
    // is waiting for its next tap keeps counting across that.
    bool waiting = state() == State::Possible && awaitingNextTap_;
    GestureRecognizer::reset();
    if (!waiting) {
        tapsDone_ = 0;
        awaitingNextTap_ = false;
    }
    maxTouches_ = 0;
    failedByMe_ = false;
}

void TapGestureRecognizer::countPreemptedTap() {
    if (awaitingNextTap_ && trackedTouches().empty()) {
        // Our tap had ended and been counted before the other one won.
        GestureRecognizer::reset();
        maxTouches_ = 0;
        failedByMe_ = false;
        return;
    }
    double now = foundation::Clock::now();
    // The touch's end never reached us; judge the tap by what we saw of it.
    bool valid = !trackedTouches().empty() && now - touchStart_ <= maximumTapDuration &&
                 static_cast<int>(maxTouches_) == touchesRequired_;
    gfx::Point where = valid ? centroid(trackedTouches()) : gfx::Point{};
    GestureRecognizer::reset();
    maxTouches_ = 0;
    failedByMe_ = false;
    if (!valid) {
        tapsDone_ = 0;
        awaitingNextTap_ = false;
        return;
    }
    lastLocation_ = where;
    if (++tapsDone_ < tapsRequired_) {
        awaitingNextTap_ = true;
        lastTapEnd_ = now;
        return;
    }
    tapsDone_ = 0;
    awaitingNextTap_ = false;
    setState(State::Ended);
    GestureRecognizer::reset();
}

} // namespace lumora::ui
