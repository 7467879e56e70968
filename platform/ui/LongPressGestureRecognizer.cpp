/*
 * Recognises a long press with a timer scheduled on the main dispatch queue when the first finger
 * lands; a generation counter lets any later event void that timer without cancelling it. The
 * timer begins the gesture only if its generation is still current, the state is Possible and a
 * finger is still down.
 */
#include "ui/LongPressGestureRecognizer.h"

#include "foundation/DispatchQueue.h"

#include <cmath>
#include <memory>

namespace lumora::ui {

void LongPressGestureRecognizer::touchesBegan(const Touches& touches, const Event& event) {
    bool firstFinger = trackedTouches().empty();
    GestureRecognizer::touchesBegan(touches, event);
    if (state() != State::Possible || !firstFinger)
        return;
    start_ = touches.front().windowLocation;
    std::uint64_t generation = ++generation_;
    // The timer holds a weak reference, so it neither keeps the recogniser alive nor calls into a
    // destroyed one.
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    foundation::DispatchQueue::main().asyncAfter(minimumPressDuration_, [weak, generation] {
        if (auto self = weak.lock())
            static_cast<LongPressGestureRecognizer&>(*self).pressHeld(generation);
    });
}

void LongPressGestureRecognizer::pressHeld(std::uint64_t generation) {
    if (generation != generation_ || state() != State::Possible || trackedTouches().empty())
        return;
    setState(State::Began);
}

void LongPressGestureRecognizer::touchesMoved(const Touches& touches, const Event& event) {
    GestureRecognizer::touchesMoved(touches, event);
    if (state() == State::Possible) {
        gfx::Point now = touches.front().windowLocation;
        if (std::hypot(now.x - start_.x, now.y - start_.y) > allowableMovement_) {
            // Moving too far before the timer fires fails the press and voids the timer.
            ++generation_;
            setState(State::Failed);
        }
        return;
    }
    if (state() == State::Began || state() == State::Changed)
        setState(State::Changed);
}

void LongPressGestureRecognizer::touchesEnded(const Touches& touches, const Event& event) {
    // Keep the last finger's place for location() in the ended action.
    bool lastFinger = trackedTouches().size() <= touches.size();
    if (lastFinger && (state() == State::Began || state() == State::Changed)) {
        setState(State::Ended);
        GestureRecognizer::touchesEnded(touches, event);
        return;
    }
    GestureRecognizer::touchesEnded(touches, event);
    // Lifting every finger before the timer fires fails the press.
    if (state() == State::Possible && trackedTouches().empty()) {
        ++generation_;
        setState(State::Failed);
    }
}

void LongPressGestureRecognizer::reset() {
    ++generation_;
    GestureRecognizer::reset();
}

} // namespace lumora::ui
