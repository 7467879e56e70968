#pragma once

#include "gfx/Point.h"
#include "ui/Event.h"

#include <functional>
#include <memory>
#include <vector>

namespace lumora::ui {

class GestureRecognizer;
class View;

// Answers the questions a recogniser asks its owner. Every answer has the
// default a recogniser uses when it has no delegate.
class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }
    virtual bool shouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer&) {
        return false;
    }
};

// The gestures that a mouse host and the tests drive without real fingers:
// a pinch from Ctrl+wheel, a rotation from Shift+wheel, a pan by a given
// translation.
enum class SyntheticGesture { Pan, Pinch, Rotation };

// The base of every recogniser. A subclass watches the touches the window
// hands it through the touches hooks and moves `state` along; entering
// began, changed, ended (recognised) or cancelled sends the actions.
//
// Discrete gestures (tap) go Possible -> Ended or Failed. Continuous ones
// (pan, pinch, rotation, long press) go Possible -> Began -> Changed... ->
// Ended or Cancelled. The window resets a recogniser to Possible once all of
// its touches have ended.
class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    enum class State { Possible, Began, Changed, Ended, Cancelled, Failed };
    static constexpr State Recognized = State::Ended;
    using Action = std::function<void(GestureRecognizer&)>;

    GestureRecognizer();
    virtual ~GestureRecognizer();
    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;

    State state() const { return state_; }
    // The view this recogniser is attached to; null before that.
    View* view() const { return view_; }
    bool isEnabled() const { return enabled_; }
    // Disabling cancels a gesture in progress.
    void setEnabled(bool enabled);
    GestureRecognizerDelegate* delegate() const { return delegate_; }
    void setDelegate(GestureRecognizerDelegate* delegate) { delegate_ = delegate; }
    // When set (the default), a recognised gesture cancels the touches the
    // view itself was getting.
    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool cancels) { cancelsTouchesInView_ = cancels; }

    // Target-action: each action is called with the recogniser.
    void addTarget(Action action);
    void removeAllTargets();
    std::size_t targetCount() const { return actions_.size(); }

    // The centroid of the tracked touches in `in`'s coordinates (null:
    // window coordinates).
    virtual gfx::Point location(const View* in) const;
    std::size_t numberOfTouches() const { return touches_.size(); }
    const Touches& trackedTouches() const { return touches_; }

    // Touch hooks; the base keeps `trackedTouches()` current, so subclasses
    // call it first.
    virtual void touchesBegan(const Touches& touches, const Event& event);
    virtual void touchesMoved(const Touches& touches, const Event& event);
    virtual void touchesEnded(const Touches& touches, const Event& event);
    virtual void touchesCancelled(const Touches& touches, const Event& event);
    // Back to Possible with no touches; subclasses clear their own values
    // and call the base.
    virtual void reset();

    // Synthetic input: recognisers that support a kind return true from
    // accepts and, in apply, set their value and move to `state`, sending
    // the actions. `value` is the scale for a pinch and the angle in radians
    // for a rotation; `translation` is used by a pan.
    virtual bool acceptsSynthetic(SyntheticGesture) const { return false; }
    virtual void applySynthetic(SyntheticGesture, State, double value, gfx::Point translation);

    // Asks delegates (either side may say yes).
    bool canRecognizeSimultaneously(GestureRecognizer& other);

protected:
    // Moves to a new state: checks with the delegate and the window's other
    // recognisers before a gesture begins (it fails instead when either
    // says no) and sends the actions on began/changed/ended/cancelled.
    void setState(State state);
    void sendActions();

private:
    friend class View;
    friend class Window;

    View* view_ = nullptr;
    State state_ = State::Possible;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
    GestureRecognizerDelegate* delegate_ = nullptr;
    std::vector<Action> actions_;
    Touches touches_;
    // Set by the window while this recogniser takes part in a gesture: may
    // it begin, given the others?
    std::function<bool(GestureRecognizer&)> arbiter_;
};

} // namespace lumora::ui
