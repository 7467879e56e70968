/*
 * By default, touch, text and key hooks pass along nextResponder until an override handles them.
 * First-responder status is held and switched by the window. A request made while in no window
 * goes to the deferral hooks instead.
 */
#include "ui/Responder.h"

#include "ui/Window.h"

namespace lumora::ui {

Responder::~Responder() = default;

void Responder::touchesBegan(const Touches& touches, const Event& event) {
    if (Responder* next = nextResponder())
        next->touchesBegan(touches, event);
}

void Responder::touchesMoved(const Touches& touches, const Event& event) {
    if (Responder* next = nextResponder())
        next->touchesMoved(touches, event);
}

void Responder::touchesEnded(const Touches& touches, const Event& event) {
    if (Responder* next = nextResponder())
        next->touchesEnded(touches, event);
}

void Responder::touchesCancelled(const Touches& touches, const Event& event) {
    if (Responder* next = nextResponder())
        next->touchesCancelled(touches, event);
}

// Refused unless a subclass allows it. With no window, the result is whatever deferFirstResponder
// reports.
bool Responder::becomeFirstResponder() {
    if (!canBecomeFirstResponder())
        return false;
    Window* window = responderWindow();
    if (!window)
        return deferFirstResponder();
    return window->makeFirstResponder(this);
}

bool Responder::resignFirstResponder() {
    // A pending deferred request is dropped first, so a responder that resigns before reaching a
    // window does not take the status later.
    cancelDeferredFirstResponder();
    Window* window = responderWindow();
    // Having nothing to give up counts as success.
    if (!window || window->firstResponder() != this)
        return true;
    if (!canResignFirstResponder())
        return false;
    return window->makeFirstResponder(nullptr);
}

bool Responder::isFirstResponder() const {
    Window* window = responderWindow();
    return window && window->firstResponder() == this;
}

void Responder::insertText(const std::string& text) {
    if (Responder* next = nextResponder())
        next->insertText(text);
}

void Responder::deleteBackward() {
    if (Responder* next = nextResponder())
        next->deleteBackward();
}

bool Responder::keyPressed(Key key) {
    // At the end of the chain the key is reported unhandled.
    if (Responder* next = nextResponder())
        return next->keyPressed(key);
    return false;
}

} // namespace lumora::ui
