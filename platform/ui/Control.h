#pragma once

#include "ui/View.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace lumora::ui {

// The look a control takes; combinations are or-ed (selected and highlighted).
enum ControlState : std::uint32_t {
    ControlStateNormal = 0,
    ControlStateHighlighted = 1 << 0,
    ControlStateDisabled = 1 << 1,
    ControlStateSelected = 1 << 2,
};

// Whether a touch we track is over: it is not among the event's touches, or
// a new touch with its identifier is beginning.
bool isStaleTouch(int identifier, const Touches& beginning, const Event& event);

enum class ControlEvent { TouchDown, TouchUpInside, TouchUpOutside, TouchCancel, ValueChanged };

// A view that tracks one touch at a time and turns it into control events
// sent to stored actions. Subclasses shape the tracking through the four
// hooks; the base keeps `highlighted` true while the touch is inside.
class Control : public View {
public:
    using Action = std::function<void(Control& sender)>;

    Control();
    explicit Control(const gfx::Rect& frame);

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    std::uint32_t state() const;

    // Every action added for an event runs, in the order added.
    void addTarget(ControlEvent event, Action action);
    void removeTargets(ControlEvent event);
    std::size_t targetCount(ControlEvent event) const;
    void sendActions(ControlEvent event);

    bool isTracking() const { return tracking_; }
    bool isTouchInside() const { return touchInside_; }

    // Tracking hooks, with the touch in progress (its location in this
    // control is touch.location(this)). begin returns whether to go on
    // tracking; continue whether to keep tracking.
    virtual bool beginTracking(const Touch& touch, const Event& event);
    virtual bool continueTracking(const Touch& touch, const Event& event);
    // The touch is null when the control stopped tracking by itself.
    virtual void endTracking(const Touch* touch, const Event& event);
    virtual void cancelTracking(const Event& event);

    void touchesBegan(const Touches& touches, const Event& event) override;
    void touchesMoved(const Touches& touches, const Event& event) override;
    void touchesEnded(const Touches& touches, const Event& event) override;
    void touchesCancelled(const Touches& touches, const Event& event) override;

protected:
    // Runs after enabled, selected or highlighted changed; redraws by default.
    virtual void stateDidChange() { setNeedsDisplay(); }
    // Leaving the window ends a touch in progress without any event: the
    // window no longer tells us about it.
    void didMoveToWindow() override;

private:
    void dropTrackedTouch();
    const Touch* trackedIn(const Touches& touches) const;

    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
    bool touchInside_ = false;
    int trackedTouch_ = -1;
    std::map<ControlEvent, std::vector<Action>> actions_;
};

} // namespace lumora::ui
