/*
 * Manages one screen's root view, its place among parent controllers, and the modal present and
 * dismiss flow. The root view is created lazily on first access, and the view and controller point
 * at each other through plain pointers that are cleared on unlink. Appearance moves through
 * Appearing to Appeared, or Disappearing to Disappeared. Begin/end pairs pass down to the child
 * controllers and ignore repeated calls. present and dismiss start these transitions right away
 * and end them in a completion. That completion runs after a slide or fade animation, or on the
 * next main-queue turn when nothing is animated.
 */
#include "ui/ViewController.h"

#include "foundation/DispatchQueue.h"
#include "foundation/Log.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/View.h"
#include "ui/Window.h"

namespace lumora::ui {

using foundation::DispatchQueue;

ViewController::ViewController() = default;

// Clears back-pointers that would otherwise dangle once this controller is gone.
ViewController::~ViewController() {
    if (view_ && view_->viewController_ == this)
        view_->viewController_ = nullptr;
    if (presented_ && presented_->presenting_ == this)
        presented_->presenting_ = nullptr;
}

View* ViewController::view() {
    loadViewIfNeeded();
    return view_.get();
}

std::shared_ptr<View> ViewController::viewShared() {
    loadViewIfNeeded();
    return view_;
}

void ViewController::loadViewIfNeeded() {
    if (view_)
        return;
    loadView();
    // An overriding loadView may set no view; a screen-sized default is used then, so viewDidLoad
    // always sees a view, and it runs only once because view_ stays set.
    if (!view_)
        setView(std::make_shared<View>(Screen::main().bounds()));
    viewDidLoad();
}

void ViewController::loadView() {
    setView(std::make_shared<View>(Screen::main().bounds()));
}

void ViewController::setView(std::shared_ptr<View> view) {
    // The old view is unlinked only if it still names this controller, so a view handed to another
    // controller keeps that link.
    if (view_ && view_->viewController_ == this)
        view_->viewController_ = nullptr;
    view_ = std::move(view);
    if (view_)
        view_->viewController_ = this;
}

NavigationController* ViewController::navigationController() const {
    for (ViewController* p = parent_; p; p = p->parent_)
        if (auto* nav = dynamic_cast<NavigationController*>(p))
            return nav;
    return nullptr;
}

ViewController* ViewController::presentingViewController() const {
    if (presenting_)
        return presenting_;
    // A screen inside a presented container is presented by the same one.
    for (ViewController* p = parent_; p; p = p->parent_)
        if (p->presenting_)
            return p->presenting_;
    return nullptr;
}

bool ViewController::takesPresenterAway() const {
    return modalStyle_ == ModalPresentationStyle::CurrentContext;
}

// --- Appearance ---

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    if (appearing) {
        // A second appear while appearing or appeared is ignored, and the same holds for disappear
        // below, so the will-callbacks fire once per transition.
        if (appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared)
            return;
        loadViewIfNeeded();
        appearance_ = Appearance::Appearing;
        transitionAnimated_ = animated;
        viewWillAppear(animated);
    } else {
        if (appearance_ == Appearance::Disappearing || appearance_ == Appearance::Disappeared)
            return;
        appearance_ = Appearance::Disappearing;
        transitionAnimated_ = animated;
        viewWillDisappear(animated);
    }
    for (ViewController* child : appearanceChildren())
        child->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition() {
    // Ending with no transition in progress does nothing and is not passed to children.
    if (appearance_ == Appearance::Appearing) {
        appearance_ = Appearance::Appeared;
        viewDidAppear(transitionAnimated_);
    } else if (appearance_ == Appearance::Disappearing) {
        appearance_ = Appearance::Disappeared;
        viewDidDisappear(transitionAnimated_);
    } else {
        return;
    }
    for (ViewController* child : appearanceChildren())
        child->endAppearanceTransition();
}

// --- Presentation ---

void ViewController::present(std::shared_ptr<ViewController> controller, bool animated,
                             std::function<void()> completion) {
    // Refuses a null controller or this controller itself, and also refuses when either side is
    // already part of a presentation; a screen presents at most one other.
    if (!controller || controller.get() == this)
        return;
    if (presented_) {
        foundation::log("Cannot present a screen over one that already presents another.");
        return;
    }
    if (controller->presenting_) {
        foundation::log("Cannot present a screen that is already presented.");
        return;
    }
    presented_ = controller;
    controller->presenting_ = this;
    controller->beingPresented_ = true;

    controller->loadViewIfNeeded();
    // The presenter takes part in appearance callbacks only with the CurrentContext style and only
    // if it is visible now.
    bool takesPresenterAway = controller->takesPresenterAway() && isVisible();

    // The view is in the window before its appear steps run, so they can
    // reach the window (the keyboard, layout against the screen).
    Window* window = responderWindow();
    // With no window at all, the view is not added, but appearance callbacks still run.
    if (!window)
        window = Window::keyWindow();
    View* shown = controller->view();
    bool animate = animated && window && View::areAnimationsEnabled();
    if (window) {
        gfx::Rect full = window->bounds();
        bool fade = controller->fadesWhenPresented();
        // Setting the start position without animation keeps an enclosing animation block from
        // moving the view into place from its old frame.
        View::performWithoutAnimation([&] {
            // The start frame lies just below the window (offset by its full height) for a slide,
            // or fills it for a fade.
            shown->setFrame(animate && !fade ? full.offsetBy(0, full.height()) : full);
            shown->setAlpha(animate && fade ? 0 : 1);
        });
        window->addSubview(controller->viewShared());
    }
    // The presenter begins disappearing before the presented screen begins appearing.
    if (takesPresenterAway)
        beginAppearanceTransition(false, animated);
    controller->beginAppearanceTransition(true, animated);

    std::weak_ptr<ViewController> weakSelf =
        std::static_pointer_cast<ViewController>(shared_from_this());
    std::weak_ptr<ViewController> weakPresented = controller;
    // Weak pointers keep this callback from extending either controller's life; a controller gone
    // by then simply gets no end call.
    auto finish = [weakSelf, weakPresented, takesPresenterAway,
                   completion = std::move(completion)] {
        if (auto self = weakSelf.lock(); self && takesPresenterAway)
            self->endAppearanceTransition();
        if (auto presented = weakPresented.lock()) {
            presented->beingPresented_ = false;
            presented->endAppearanceTransition();
        }
        if (completion)
            completion();
    };
    if (animate) {
        gfx::Rect full = window->bounds();
        View::animate(
            kTransitionDuration, 0, AnimationCurve::EaseOut,
            [shown, full] {
                shown->setFrame(full);
                shown->setAlpha(1);
            },
            [finish](bool) { finish(); });
    } else {
        // Even without animation, the completion waits for the next main-queue turn, so it never
        // runs inside present itself.
        DispatchQueue::main().async(finish);
    }
}

void ViewController::dismiss(bool animated, std::function<void()> completion) {
    // Called on a presented screen, or one nested inside it, dismissal is forwarded to whoever
    // presented it.
    if (!presented_) {
        if (ViewController* presenter = presentingViewController())
            presenter->dismiss(animated, std::move(completion));
        return;
    }
    auto controller = presented_;
    // A dismissal already under way ignores the repeat call and drops its completion.
    if (controller->beingDismissed_)
        return;
    // Whatever the presented screen presents goes with it, at once.
    if (controller->presented_) {
        // An inner presentation is torn down without animation and without ending its presenter's
        // transition.
        auto inner = controller->presented_;
        inner->beginAppearanceTransition(false, false);
        if (inner->isViewLoaded())
            inner->view()->removeFromSuperview();
        inner->endAppearanceTransition();
        inner->presenting_ = nullptr;
        controller->presented_.reset();
    }
    controller->beingDismissed_ = true;
    bool bringsPresenterBack =
        controller->takesPresenterAway() && appearance_ == Appearance::Disappeared;
    controller->beginAppearanceTransition(false, animated);
    if (bringsPresenterBack)
        beginAppearanceTransition(true, animated);

    std::weak_ptr<ViewController> weakSelf =
        std::static_pointer_cast<ViewController>(shared_from_this());
    // The dismissed controller is held strongly here, so it lives until its view is removed and
    // its transition ended.
    auto finish = [weakSelf, controller, bringsPresenterBack, completion = std::move(completion)] {
        if (controller->isViewLoaded())
            controller->view()->removeFromSuperview();
        controller->endAppearanceTransition();
        controller->beingDismissed_ = false;
        auto self = weakSelf.lock();
        // Presented_ is cleared only if it still names this controller.
        if (self && self->presented_ == controller)
            self->presented_.reset();
        controller->presenting_ = nullptr;
        if (self && bringsPresenterBack)
            self->endAppearanceTransition();
        if (completion)
            completion();
    };
    View* shown = controller->isViewLoaded() ? controller->view() : nullptr;
    Window* window = shown ? shown->window() : nullptr;
    if (animated && window && View::areAnimationsEnabled()) {
        // A slide moves the view down by one window height, off screen.
        gfx::Rect gone = window->bounds().offsetBy(0, window->bounds().height());
        bool fade = controller->fadesWhenPresented();
        View::animate(
            kTransitionDuration, 0, AnimationCurve::EaseIn,
            [shown, gone, fade] {
                if (fade)
                    shown->setAlpha(0);
                else
                    shown->setFrame(gone);
            },
            [finish](bool) { finish(); });
    } else {
        DispatchQueue::main().async(finish);
    }
}

// --- Responder ---

Responder* ViewController::nextResponder() const {
    // Events go up the view tree first and go to the parent controller only when the root view has
    // no superview.
    if (view_ && view_->superview())
        return view_->superview();
    return parent_;
}

Window* ViewController::responderWindow() const {
    return view_ ? view_->window() : nullptr;
}

} // namespace lumora::ui
