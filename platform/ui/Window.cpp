/*
 * Turns the host's raw input into deliveries and keeps the window-level state: the key window, the
 * root controller's appearance, the first responder and the redraw flag. A touch starts in
 * beginTouch, which hit tests and enlists the recognisers of the hit view and its ancestors into
 * the arena. Each later phase goes through deliver: recognisers first, then
 * cancelViewTouchesIfClaimed, then the view if it still owns the touch. A recogniser that tries to
 * begin calls back into arbitrate through the arbiter installed on it. When the last finger lifts,
 * finishGestureIfIdle empties the arena and resets its recognisers, so one arena spans a whole
 * multi-finger gesture.
 */
#include "ui/Window.h"

#include "foundation/Clock.h"
#include "ui/GestureRecognizer.h"
#include "ui/Screen.h"
#include "ui/ViewController.h"

#include <algorithm>

namespace lumora::ui {

namespace {
// Set by the latest makeKeyAndVisible; only that window's destructor clears it.
Window* gKeyWindow = nullptr;

// Began and Changed mean a gesture in progress; Ended is checked on its own where it also counts.
bool isActive(GestureRecognizer::State state) {
    using S = GestureRecognizer::State;
    return state == S::Began || state == S::Changed;
}

// Terminal states: such a recogniser is neither enlisted nor sent phases until it is reset.
bool isFinished(GestureRecognizer::State state) {
    using S = GestureRecognizer::State;
    return state == S::Ended || state == S::Cancelled || state == S::Failed;
}

// Recognisers and views take a phase through the same four hooks.
template <typename Receiver>
void sendPhase(Receiver& receiver, TouchPhase phase, const Touches& touches, const Event& event) {
    // There is no separate hook for Stationary, so it reaches receivers as a move.
    switch (phase) {
    case TouchPhase::Began:
        receiver.touchesBegan(touches, event);
        break;
    case TouchPhase::Moved:
    case TouchPhase::Stationary:
        receiver.touchesMoved(touches, event);
        break;
    case TouchPhase::Ended:
        receiver.touchesEnded(touches, event);
        break;
    case TouchPhase::Cancelled:
        receiver.touchesCancelled(touches, event);
        break;
    }
}
} // namespace

Window::Window() : Window(Screen::main().bounds()) {}

Window::Window(const gfx::Rect& frame) : View(frame) {}

Window::~Window() {
    if (gKeyWindow == this)
        gKeyWindow = nullptr;
    // Arena recognisers can outlive the window, and their arbiter captures this window, so it is
    // cleared before the window goes.
    for (auto& recognizer : arena_)
        recognizer->arbiter_ = nullptr;
    // Views that outlive the window (held by their controllers) must learn
    // they are no longer in it.
    auto children = subviews();
    // `children` is a value copy taken before the loop, because each removal changes the subview
    // list.
    for (auto& child : children)
        child->removeFromSuperview();
}

ViewController* Window::topPresentedViewController() const {
    ViewController* top = rootViewController();
    // Follows the presentation chain to its end: a root A presenting B, which presents C, gives C;
    // no root gives null.
    while (top && top->presentedViewController())
        top = top->presentedViewController();
    return top;
}

Window* Window::keyWindow() {
    return gKeyWindow;
}

void Window::makeKeyAndVisible() {
    // Key status moves on every call, but the root's appearance steps run only the first time the
    // window is shown.
    gKeyWindow = this;
    if (visible_)
        return;
    visible_ = true;
    setHidden(false);
    if (rootViewController_) {
        rootViewController_->beginAppearanceTransition(true, false);
        rootViewController_->endAppearanceTransition();
    }
    setNeedsRedraw();
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    if (controller == rootViewController_)
        return;
    auto old = rootViewController_;
    // The old root's disappearance begins before its view leaves the tree and ends after, so its
    // will/did hooks bracket the removal; a hidden window runs none.
    if (old && visible_)
        old->beginAppearanceTransition(false, false);
    if (old && old->isViewLoaded())
        old->view()->removeFromSuperview();
    if (old && visible_)
        old->endAppearanceTransition();
    rootViewController_ = std::move(controller);
    // A null controller only removes the old root.
    if (!rootViewController_)
        return;
    View* root = rootViewController_->view();
    // The new root view fills the window and resizes with it; it goes in at index 0 of the
    // window's subviews.
    root->setFrame(bounds());
    root->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    insertSubview(rootViewController_->viewShared(), 0);
    // A window not yet visible defers the appearance to makeKeyAndVisible.
    if (visible_) {
        rootViewController_->beginAppearanceTransition(true, false);
        rootViewController_->endAppearanceTransition();
    }
}

void Window::layoutSubviews() {
    // Keeps the root view matching the bounds without forcing it to load.
    if (rootViewController_ && rootViewController_->isViewLoaded())
        rootViewController_->view()->setFrame(bounds());
}

void Window::layoutForDisplay() {
    layoutIfNeeded();
}

// --- Redraw ---

void Window::setNeedsRedraw() {
    // Only the call that flips the flag from false to true runs the handler; further marks before
    // takeNeedsRedraw add nothing.
    bool was = needsRedraw_.exchange(true);
    if (was)
        return;
    std::function<void()> handler;
    {
        std::lock_guard lock(redrawHandlerMutex_);
        handler = redrawHandler_;
    }
    // The handler is copied under the lock and run after it is released, so a handler that calls
    // setRedrawHandler does not block on a mutex its own thread holds.
    if (handler)
        handler();
}

void Window::setRedrawHandler(std::function<void()> handler) {
    std::lock_guard lock(redrawHandlerMutex_);
    redrawHandler_ = std::move(handler);
}

// --- First responder and text ---

bool Window::makeFirstResponder(Responder* responder) {
    if (responder == firstResponder_)
        return true;
    Responder* old = firstResponder_;
    // A responder that refuses to resign leaves everything unchanged and the call returns false.
    if (old && !old->canResignFirstResponder())
        return false;
    // The field already points at the new responder when both hooks run.
    firstResponder_ = responder;
    if (old)
        old->didResignFirstResponder();
    if (responder)
        responder->didBecomeFirstResponder();
    return true;
}

void Window::insertText(const std::string& text) {
    if (firstResponder_)
        firstResponder_->insertText(text);
}

void Window::deleteBackward() {
    if (firstResponder_)
        firstResponder_->deleteBackward();
}

bool Window::pressKey(Key key) {
    if (!firstResponder_)
        return false;
    // Backspace always deletes and counts as handled.
    if (key == Key::Backspace) {
        firstResponder_->deleteBackward();
        return true;
    }
    // Return is offered to keyPressed first; if declined, it becomes an inserted newline. Other
    // keys only reach keyPressed, and with no first responder nothing is handled.
    if (key == Key::Return && firstResponder_->keyPressed(key))
        return true;
    if (key == Key::Return) {
        firstResponder_->insertText("\n");
        return true;
    }
    return firstResponder_->keyPressed(key);
}

void Window::viewWillLeave(View* view) {
    if (auto* responderView = dynamic_cast<View*>(firstResponder_))
        if (responderView->isDescendant(view))
            makeFirstResponder(nullptr);
    // Touches on the leaving subtree stay tracked for their recognisers but are no longer
    // delivered to their view.
    for (auto& [id, active] : touches_)
        if (active.view && active.view->isDescendant(view))
            active.deliveredToView = false;
}

// --- Touches ---

Event Window::makeEvent() const {
    Event event;
    event.timestamp = foundation::Clock::now();
    // std::map keeps identifier order, so allTouches lists the touches sorted by identifier.
    for (const auto& [id, active] : touches_)
        event.allTouches.push_back(active.touch);
    return event;
}

// Every view a touch of the gesture started on, up to (not including) the
// recogniser's own view, may keep the touch from an ancestor's recogniser.
bool Window::touchViewsAllow(const GestureRecognizer& starting) const {
    for (const auto& touch : starting.trackedTouches()) {
        // A released view gives a null start, and that touch is skipped.
        auto start = touch.view.lock();
        for (View* v = start.get(); v && v != starting.view(); v = v->superview())
            if (!v->gestureRecognizerShouldBegin(starting))
                return false;
    }
    return true;
}

bool Window::arbitrate(GestureRecognizer& starting) {
    // First a veto: another arena recogniser that is Began, Changed or Ended and cannot run
    // alongside refuses the starting one. Only after that passes are rivals still in Possible that
    // cannot run alongside set to Failed, directly through state_. With the order reversed, rivals
    // would be failed even when the starting one is then refused.
    if (!touchViewsAllow(starting))
        return false;
    for (auto& other : arena_) {
        if (other.get() == &starting)
            continue;
        if ((isActive(other->state()) || other->state() == GestureRecognizer::State::Ended) &&
            !starting.canRecognizeSimultaneously(*other))
            return false;
    }
    for (auto& other : arena_) {
        if (other.get() == &starting || other->state() != GestureRecognizer::State::Possible)
            continue;
        if (!starting.canRecognizeSimultaneously(*other))
            other->state_ = GestureRecognizer::State::Failed;
    }
    return true;
}

void Window::touchDown(int identifier, gfx::Point location) {
    deliver(identifier, TouchPhase::Began, location);
}
void Window::touchMove(int identifier, gfx::Point location) {
    deliver(identifier, TouchPhase::Moved, location);
}
void Window::touchUp(int identifier, gfx::Point location) {
    deliver(identifier, TouchPhase::Ended, location);
}
void Window::touchCancel(int identifier) {
    // An unknown identifier is ignored; the cancel repeats the touch's last location.
    auto it = touches_.find(identifier);
    if (it != touches_.end())
        deliver(identifier, TouchPhase::Cancelled, it->second.touch.windowLocation);
}

void Window::cancelAllTouches() {
    // Identifiers are collected first, because each cancel erases its entry from touches_.
    std::vector<int> ids;
    for (auto& [id, active] : touches_)
        ids.push_back(id);
    for (int id : ids)
        touchCancel(id);
}

void Window::deliver(int identifier, TouchPhase phase, gfx::Point location) {
    // Holds the window alive while handlers run, even if one drops every other reference.
    auto self = sharedView();
    double now = foundation::Clock::now();
    bool tracked = phase == TouchPhase::Began ? beginTouch(identifier, location, now)
                                              : updateTouch(identifier, phase, location, now);
    if (!tracked)
        return;

    // Copy: handlers may change the touches or the tree.
    ActiveTouch active = touches_[identifier];
    Touches changed{active.touch};
    Event event = makeEvent();
    // Recognisers see each phase before the view; disabled or finished ones are skipped.
    for (auto& recognizer : active.recognizers)
        if (recognizer->isEnabled() && !isFinished(recognizer->state()))
            sendPhase(*recognizer, phase, changed, event);
    cancelViewTouchesIfClaimed();

    // Looked up again, because cancelViewTouchesIfClaimed and the handlers change the stored
    // entry, not the copy.
    auto current = touches_.find(identifier);
    if (current != touches_.end() && current->second.deliveredToView && active.view)
        sendPhase(*active.view, phase, changed, event);
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
        // The arena is torn down only after the touch is erased, and only once no touch remains.
        touches_.erase(identifier);
        finishGestureIfIdle();
    }
}

bool Window::beginTouch(int identifier, gfx::Point location, double now) {
    // A repeated identifier first cancels the touch it already names.
    if (touches_.contains(identifier))
        touchCancel(identifier);
    // Layout runs first so the hit test sees current frames.
    layoutIfNeeded();
    View* hit = hitTest(location);
    // A miss is not tracked, so updateTouch ignores every later phase of that identifier.
    if (!hit)
        return false;
    ActiveTouch active;
    active.touch.identifier = identifier;
    active.touch.phase = TouchPhase::Began;
    active.touch.windowLocation = location;
    active.touch.previousWindowLocation = location;
    active.touch.timestamp = now;
    active.view = hit->sharedView();
    active.touch.view = active.view;
    // A view without multiple touch gets only the first finger.
    for (const auto& [id, other] : touches_)
        if (other.view == active.view && other.deliveredToView && !hit->isMultipleTouchEnabled())
            active.deliveredToView = false;
    // A second finger on a view without multiple touch still feeds the recognisers; it just skips
    // the view.
    active.recognizers = enlistRecognizers(hit);
    touches_[identifier] = active;
    return true;
}

// The recognisers of the hit view and its ancestors watch the touch; each
// joins the arena once.
std::vector<std::shared_ptr<GestureRecognizer>> Window::enlistRecognizers(View* hit) {
    std::vector<std::shared_ptr<GestureRecognizer>> watching;
    for (View* v = hit; v; v = v->superview()) {
        for (auto& recognizer : v->gestureRecognizers()) {
            if (!recognizer->isEnabled() || isFinished(recognizer->state()))
                continue;
            watching.push_back(recognizer);
            if (std::find(arena_.begin(), arena_.end(), recognizer) == arena_.end()) {
                arena_.push_back(recognizer);
                // Cleared again in finishGestureIfIdle and the destructor.
                recognizer->arbiter_ = [this](GestureRecognizer& r) { return arbitrate(r); };
            }
        }
    }
    return watching;
}

bool Window::updateTouch(int identifier, TouchPhase phase, gfx::Point location, double now) {
    auto it = touches_.find(identifier);
    // An unknown identifier returns false, so deliver does nothing.
    if (it == touches_.end())
        return false;
    Touch& touch = it->second.touch;
    touch.previousWindowLocation = touch.windowLocation;
    touch.windowLocation = location;
    touch.phase = phase;
    touch.timestamp = now;
    return true;
}

// A recogniser that has recognised its gesture takes the touches it saw
// away from their views, which get a cancel instead of the rest.
void Window::cancelViewTouchesIfClaimed() {
    for (auto& [id, active] : touches_) {
        if (!active.deliveredToView)
            continue;
        bool claimed =
            std::any_of(active.recognizers.begin(), active.recognizers.end(), [](const auto& r) {
                using S = GestureRecognizer::State;
                // Ended counts too, so a gesture recognised in this very delivery still claims the
                // touches. Clearing deliveredToView means each touch is cancelled at most once.
                return r->cancelsTouchesInView() &&
                       (r->state() == S::Began || r->state() == S::Changed ||
                        r->state() == S::Ended);
            });
        if (!claimed)
            continue;
        active.deliveredToView = false;
        Touch cancelled = active.touch;
        cancelled.phase = TouchPhase::Cancelled;
        if (active.view)
            active.view->touchesCancelled({cancelled}, makeEvent());
    }
}

void Window::finishGestureIfIdle() {
    if (!touches_.empty())
        return;
    // The arena is moved into a local and arena_ is cleared explicitly, leaving it definitely
    // empty whatever the move left behind.
    auto arena = std::move(arena_);
    arena_.clear();
    for (auto& recognizer : arena) {
        recognizer->arbiter_ = nullptr;
        // Recognisers still mid-gesture get Cancelled before reset; those already Ended or Failed
        // are only reset.
        if (isActive(recognizer->state()))
            recognizer->setState(GestureRecognizer::State::Cancelled);
        recognizer->reset();
    }
}

} // namespace lumora::ui
