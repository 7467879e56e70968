#pragma once

#include "ui/Event.h"

#include <memory>
#include <string>

namespace lumora::ui {

class Window;

// Keys the host forwards besides text.
enum class Key { Backspace, Return, Escape, Left, Right, Up, Down, Tab };

// Touches, keys and text travel along the responder chain: a view, its
// controller (when it is a controller's root view), its superview... The
// hooks forward to the next responder unless overridden.
class Responder : public std::enable_shared_from_this<Responder> {
public:
    virtual ~Responder();

    virtual Responder* nextResponder() const = 0;

    virtual void touchesBegan(const Touches& touches, const Event& event);
    virtual void touchesMoved(const Touches& touches, const Event& event);
    virtual void touchesEnded(const Touches& touches, const Event& event);
    virtual void touchesCancelled(const Touches& touches, const Event& event);

    // First responder and text input.
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const;
    virtual void insertText(const std::string& text);
    virtual void deleteBackward();
    // Returns true when handled; unhandled keys go down the chain.
    virtual bool keyPressed(Key key);

    // The window this responder is shown in, if any.
    virtual Window* responderWindow() const = 0;

protected:
    // Called once the window moved first-responder status here / away.
    virtual void didBecomeFirstResponder() {}
    virtual void didResignFirstResponder() {}
    // Asked to become first responder while in no window: a view takes the
    // status when it arrives in one (a screen raising the keyboard while it
    // loads); returns whether the request was kept.
    virtual bool deferFirstResponder() { return false; }
    virtual void cancelDeferredFirstResponder() {}

private:
    friend class Window;
};

} // namespace lumora::ui
