/*
 * Keeps a stack of view controllers and shows the top one beneath a bar inside a container view,
 * sliding screens in and out on push and pop. The container calls back into layoutContent on each
 * layout, and an edge swipe recogniser on it pops when dragged far enough. Stack changes update
 * the controllers' parent first and, once the view is loaded, go through transition, which inserts
 * the new view, runs the appearance calls and removes the old view at the end; before loading,
 * only the stack changes and loadView installs the top.
 */
#include "ui/NavigationController.h"

#include "ui/GestureRecognizer.h"
#include "ui/Screen.h"
#include "ui/View.h"
#include "ui/Window.h"

#include <cmath>
#include <functional>

namespace lumora::ui {

namespace {

// Duration in seconds of a push or pop slide, the band in points from the left edge where a swipe
// may start, and the rightward travel in points before it begins.
constexpr double kPushDuration = 0.3;
constexpr double kEdgeWidth = 24;
constexpr double kStartDistance = 10;
// How far across the screen a swipe must go to pop.
constexpr double kPopFraction = 0.3;

// A drag that starts at the left edge of its view and moves right.
class EdgeSwipeRecognizer : public GestureRecognizer {
public:
    double translation() const { return translation_; }
    // Asked before the swipe begins: is there anything to go back to?
    std::function<bool()> canBegin;

    // A second finger, or a first one landing more than kEdgeWidth from the left, fails a swipe
    // that has not begun.
    void touchesBegan(const Touches& touches, const Event& event) override {
        GestureRecognizer::touchesBegan(touches, event);
        if (numberOfTouches() != 1 || !view()) {
            failIfPossible();
            return;
        }
        start_ = trackedTouches().front().location(view());
        if (start_.x > kEdgeWidth)
            failIfPossible();
    }

    void touchesMoved(const Touches& touches, const Event& event) override {
        GestureRecognizer::touchesMoved(touches, event);
        if (trackedTouches().empty() || !view())
            return;
        gfx::Point p = trackedTouches().front().location(view());
        double dx = p.x - start_.x;
        double dy = p.y - start_.y;
        translation_ = std::max(0.0, dx);
        if (state() == State::Possible) {
            // Example: a move of dx 12, dy 5 begins if canBegin allows; dx -11 or dy 31 fails;
            // smaller moves leave the swipe Possible.
            if (dx > kStartDistance && std::abs(dx) > std::abs(dy))
                setState(canBegin && !canBegin() ? State::Failed : State::Began);
            else if (dx < -kStartDistance || std::abs(dy) > 3 * kStartDistance)
                setState(State::Failed);
        } else if (state() == State::Began || state() == State::Changed) {
            setState(State::Changed);
        }
    }

    void touchesEnded(const Touches& touches, const Event& event) override {
        GestureRecognizer::touchesEnded(touches, event);
        if (state() == State::Began || state() == State::Changed)
            setState(State::Ended);
        else
            failIfPossible();
    }

    void reset() override {
        GestureRecognizer::reset();
        translation_ = 0;
    }

private:
    void failIfPossible() {
        if (state() == State::Possible)
            setState(State::Failed);
    }

    gfx::Point start_;
    double translation_ = 0;
};

} // namespace

// The navigation controller's root view: lays out the bar and the top
// screen whenever its size changes.
class NavigationContainerView : public View {
public:
    explicit NavigationContainerView(NavigationController& owner)
        : View(Screen::main().bounds()), owner_(&owner) {}
    void layoutSubviews() override {
        if (owner_)
            owner_->layoutContent();
    }
    // The controller is going; its view may live on a little in a window.
    void detach() { owner_ = nullptr; }

private:
    NavigationController* owner_;
};

NavigationController::NavigationController() = default;

NavigationController::NavigationController(std::shared_ptr<ViewController> root) {
    if (root) {
        root->setParent(this);
        stack_.push_back(std::move(root));
    }
}

// The recogniser's target and canBegin capture this, and the container may outlive the controller
// in a window, so both are cleared and the container stops calling back. Only children still
// parented here lose their parent.
NavigationController::~NavigationController() {
    if (popGesture_) {
        popGesture_->removeAllTargets();
        static_cast<EdgeSwipeRecognizer&>(*popGesture_).canBegin = nullptr;
    }
    if (auto* container = dynamic_cast<NavigationContainerView*>(isViewLoaded() ? view() : nullptr))
        container->detach();
    for (auto& controller : stack_)
        if (controller->parent() == this)
            controller->setParent(nullptr);
}

void NavigationController::loadView() {
    auto container = std::make_shared<NavigationContainerView>(*this);
    container->setBackgroundColor(gfx::Color::white());
    bar_ = std::make_shared<View>(gfx::Rect{0, 0, container->bounds().width(), kBarHeight});
    bar_->setBackgroundColor(gfx::Color::rgb(248, 248, 248));
    bar_->setHidden(barHidden_);
    container->addSubview(bar_);

    auto swipe = std::make_shared<EdgeSwipeRecognizer>();
    EdgeSwipeRecognizer* raw = swipe.get();
    // Pops when the swipe ends past kPopFraction of the view's width: on a 320-point view, 96
    // points or more.
    swipe->addTarget([this, raw](GestureRecognizer& g) {
        if (g.state() != GestureRecognizer::State::Ended || stack_.size() < 2 || !g.view())
            return;
        if (raw->translation() >= g.view()->bounds().width() * kPopFraction)
            popViewController(true);
    });
    swipe->canBegin = [this] { return stack_.size() > 1; };
    popGesture_ = swipe;
    container->addGestureRecognizer(swipe);
    setView(container);
    if (ViewController* top = topViewController())
        install(*top);
}

std::vector<ViewController*> NavigationController::appearanceChildren() const {
    if (ViewController* top = topViewController())
        return {top};
    return {};
}

gfx::Rect NavigationController::contentFrame() const {
    // The bar's height comes off the top; a view shorter than the bar gives zero height rather
    // than a negative one.
    gfx::Rect b = const_cast<NavigationController*>(this)->view()->bounds();
    if (barHidden_)
        return b;
    return {b.x(), b.y() + kBarHeight, b.width(), std::max(0.0, b.height() - kBarHeight)};
}

void NavigationController::install(ViewController& controller) {
    View* root = view();
    View* shown = controller.view();
    shown->setFrame(contentFrame());
    shown->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    // Inserted below the bar so the bar stays drawn above the content; an already installed view
    // is only refitted.
    if (shown->superview() != root)
        root->insertSubviewBelow(controller.viewShared(), bar_.get());
}

void NavigationController::layoutContent() {
    if (!bar_)
        return;
    gfx::Rect b = view()->bounds();
    bar_->setFrame({b.x(), b.y(), b.width(), kBarHeight});
    bar_->setHidden(barHidden_);
    // During a slide the animation owns the frames; refitting the top view here would snap it into
    // place.
    if (transitioning_)
        return;
    if (ViewController* top = topViewController(); top && top->isViewLoaded())
        top->view()->setFrame(contentFrame());
}

void NavigationController::setNavigationBarHidden(bool hidden, bool) {
    if (barHidden_ == hidden)
        return;
    barHidden_ = hidden;
    // The change shows at the next layout, through layoutContent.
    if (isViewLoaded())
        view()->setNeedsLayout();
}

void NavigationController::setViewControllers(
    std::vector<std::shared_ptr<ViewController>> controllers) {
    auto oldTop = stack_.empty() ? nullptr : stack_.back();
    for (auto& controller : stack_)
        controller->setParent(nullptr);
    stack_ = std::move(controllers);
    for (auto& controller : stack_)
        controller->setParent(this);
    auto newTop = stack_.empty() ? nullptr : stack_.back();
    // With no view yet, or the same top, there is nothing to animate; the top is only refitted
    // when loaded.
    if (!isViewLoaded() || oldTop == newTop) {
        if (isViewLoaded() && newTop)
            install(*newTop);
        return;
    }
    transition(oldTop, newTop, true, false, true);
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller,
                                              bool animated) {
    if (!controller)
        return;
    // Pushing a controller already on the stack does nothing.
    for (auto& existing : stack_)
        if (existing == controller)
            return;
    auto from = stack_.empty() ? nullptr : stack_.back();
    controller->setParent(this);
    stack_.push_back(controller);
    if (!isViewLoaded())
        return;
    transition(from, controller, true, animated, true);
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
    if (stack_.size() < 2)
        return nullptr;
    auto from = stack_.back();
    stack_.pop_back();
    auto to = stack_.back();
    // The transition starts while the leaving controller is still parented here.
    if (isViewLoaded())
        transition(from, to, false, animated, true);
    from->setParent(nullptr);
    return from;
}

void NavigationController::popToRootViewController(bool animated) {
    if (stack_.size() < 2)
        return;
    auto from = stack_.back();
    auto root = stack_.front();
    // Controllers between the root and the top are dropped without appearance calls; only the old
    // top transitions out.
    for (std::size_t i = 1; i < stack_.size(); ++i)
        stack_[i]->setParent(nullptr);
    stack_.resize(1);
    if (isViewLoaded())
        transition(from, root, false, animated, true);
}

void NavigationController::transition(std::shared_ptr<ViewController> from,
                                      std::shared_ptr<ViewController> to, bool forward,
                                      bool animated, bool removeFrom) {
    // Appearance calls run only when the controller is visible at the start.
    bool visible = isVisible();
    if (to)
        to->loadViewIfNeeded();

    View* root = view();
    gfx::Rect content = contentFrame();
    // Animation needs both screens, a window, animations switched on and no slide already running;
    // otherwise the change is immediate.
    bool animate =
        animated && from && to && root->window() && View::areAnimationsEnabled() && !transitioning_;
    if (to) {
        to->loadViewIfNeeded();
        View* shown = to->view();
        View::performWithoutAnimation([&] {
            // Example on a 320-point content width: going forward, the new view starts at x 320;
            // going back, it starts at x -96, behind the old one.
            shown->setFrame(animate && forward ? content.offsetBy(content.width(), 0)
                            : animate          ? content.offsetBy(-content.width() * 0.3, 0)
                                               : content);
        });
        shown->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        // Going forward, the new view goes right under the bar, above the old; going back, it goes
        // under the old view, which then slides off on top.
        if (forward || !from || !from->isViewLoaded())
            root->insertSubviewBelow(to->viewShared(), bar_.get());
        else
            root->insertSubviewBelow(to->viewShared(), from->view());
    }
    // Appear steps run with the new screen already in place.
    if (from && visible)
        from->beginAppearanceTransition(false, animated);
    if (to && visible)
        to->beginAppearanceTransition(true, animated);

    // Holds shared pointers, so both controllers stay alive until it runs. The old view's frame is
    // reset to the content frame so it starts in place the next time it is shown.
    auto finish = [this, from, to, visible, removeFrom, content] {
        transitioning_ = false;
        if (from && removeFrom && from->isViewLoaded() && from != to) {
            from->view()->removeFromSuperview();
            View::performWithoutAnimation([&] { from->view()->setFrame(content); });
        }
        if (from && visible)
            from->endAppearanceTransition();
        if (to && visible)
            to->endAppearanceTransition();
    };
    if (!animate) {
        finish();
        return;
    }
    // Set before animating, so layoutContent leaves the frames alone and a transition started
    // meanwhile does not animate, until finish clears it.
    transitioning_ = true;
    std::shared_ptr<View> fromView = from->viewShared();
    std::shared_ptr<View> toView = to->viewShared();
    View::animate(
        kPushDuration, 0, AnimationCurve::EaseOut,
        [&] {
            toView->setFrame(content);
            // Going forward, the old view drifts 30% left; going back, it leaves a full width to
            // the right.
            fromView->setFrame(forward ? content.offsetBy(-content.width() * 0.3, 0)
                                       : content.offsetBy(content.width(), 0));
        },
        [weak = std::weak_ptr<ViewController>(sharedController()), finish](bool) {
            if (weak.lock())
                finish();
        });
}

} // namespace lumora::ui
