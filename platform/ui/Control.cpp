/*
 * Turns the touches delivered to a view into control state and events. touchesBegan claims the
 * first new touch when the control is enabled and idle, highlights and sends TouchDown.
 * touchesMoved follows that touch and keeps highlighted equal to whether it is inside.
 * touchesEnded sends TouchUpInside or TouchUpOutside, and touchesCancelled sends TouchCancel.
 * trackedTouch_ is -1 when no touch is tracked, and the tracking hooks run only while tracking_ is
 * true. The enabled, selected and highlighted setters call stateDidChange only on a real change.
 */
#include "ui/Control.h"

#include <algorithm>

namespace lumora::ui {

// True when the identifier begins again in this delivery or is absent from every finger now down,
// so a touch whose end was never delivered is caught.
bool isStaleTouch(int identifier, const Touches& beginning, const Event& event) {
    auto same = [&](const Touch& t) { return t.identifier == identifier; };
    return std::any_of(beginning.begin(), beginning.end(), same) ||
           std::none_of(event.allTouches.begin(), event.allTouches.end(), same);
}

Control::Control() = default;

Control::Control(const gfx::Rect& frame) : View(frame) {}

void Control::setEnabled(bool enabled) {
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    stateDidChange();
}

void Control::setSelected(bool selected) {
    if (selected_ == selected)
        return;
    selected_ = selected;
    stateDidChange();
}

void Control::setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted)
        return;
    highlighted_ = highlighted;
    stateDidChange();
}

std::uint32_t Control::state() const {
    std::uint32_t s = ControlStateNormal;
    if (highlighted_)
        s |= ControlStateHighlighted;
    if (!enabled_)
        s |= ControlStateDisabled;
    if (selected_)
        s |= ControlStateSelected;
    return s;
}

void Control::addTarget(ControlEvent event, Action action) {
    // Empty actions are ignored, so sendActions never calls an empty function.
    if (action)
        actions_[event].push_back(std::move(action));
}

void Control::removeTargets(ControlEvent event) {
    actions_.erase(event);
}

std::size_t Control::targetCount(ControlEvent event) const {
    auto it = actions_.find(event);
    return it == actions_.end() ? 0 : it->second.size();
}

void Control::sendActions(ControlEvent event) {
    auto it = actions_.find(event);
    if (it == actions_.end())
        return;
    // Copies: an action may add targets or drop the last owner of this control.
    auto keepAlive = weak_from_this().lock();
    auto actions = it->second;
    for (auto& action : actions)
        action(*this);
}

bool Control::beginTracking(const Touch&, const Event&) {
    return true;
}

bool Control::continueTracking(const Touch&, const Event&) {
    return true;
}

void Control::endTracking(const Touch*, const Event&) {}

void Control::cancelTracking(const Event&) {}

void Control::dropTrackedTouch() {
    trackedTouch_ = -1;
    tracking_ = false;
    touchInside_ = false;
    setHighlighted(false);
}

void Control::didMoveToWindow() {
    View::didMoveToWindow();
    if (!window() && trackedTouch_ >= 0)
        dropTrackedTouch();
}

const Touch* Control::trackedIn(const Touches& touches) const {
    for (const auto& touch : touches)
        if (touch.identifier == trackedTouch_)
            return &touch;
    return nullptr;
}

void Control::touchesBegan(const Touches& touches, const Event& event) {
    // A stale tracked touch is dropped first, so a lost end does not stop the control from taking
    // the new touch.
    if (trackedTouch_ >= 0 && isStaleTouch(trackedTouch_, touches, event))
        dropTrackedTouch();
    if (!enabled_ || touches.empty() || trackedTouch_ >= 0)
        return;
    auto keepAlive = weak_from_this().lock();
    const Touch& touch = touches.front();
    trackedTouch_ = touch.identifier;
    touchInside_ = true;
    setHighlighted(true);
    // Highlighting and TouchDown happen whatever the hook answers; false only skips the later
    // continue and end calls.
    tracking_ = beginTracking(touch, event);
    sendActions(ControlEvent::TouchDown);
}

void Control::touchesMoved(const Touches& touches, const Event& event) {
    const Touch* touch = trackedIn(touches);
    if (!touch)
        return;
    auto keepAlive = weak_from_this().lock();
    touchInside_ = pointInside(touch->location(this));
    setHighlighted(touchInside_);
    // When continue refuses, end runs with a null touch, yet the touch is still followed for
    // highlighting and for the final up event.
    if (tracking_ && !continueTracking(*touch, event)) {
        tracking_ = false;
        endTracking(nullptr, event);
    }
}

void Control::touchesEnded(const Touches& touches, const Event& event) {
    const Touch* touch = trackedIn(touches);
    if (!touch)
        return;
    auto keepAlive = weak_from_this().lock();
    touchInside_ = pointInside(touch->location(this));
    // Cleared before the hook and the actions run, so they see no tracked touch; touchInside_
    // stays set through the actions and is cleared last.
    trackedTouch_ = -1;
    if (tracking_) {
        tracking_ = false;
        endTracking(touch, event);
    }
    setHighlighted(false);
    sendActions(touchInside_ ? ControlEvent::TouchUpInside : ControlEvent::TouchUpOutside);
    touchInside_ = false;
}

void Control::touchesCancelled(const Touches& touches, const Event& event) {
    if (!trackedIn(touches))
        return;
    auto keepAlive = weak_from_this().lock();
    trackedTouch_ = -1;
    if (tracking_) {
        tracking_ = false;
        cancelTracking(event);
    }
    touchInside_ = false;
    setHighlighted(false);
    sendActions(ControlEvent::TouchCancel);
}

} // namespace lumora::ui
