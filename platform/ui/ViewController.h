#pragma once

#include "ui/Responder.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumora::ui {

class NavigationController;
class Storyboard;
class View;
class Window;

// How a presented screen is shown. Only the current-context style takes
// the presenting screen away (its disappear steps run, and on dismissal its
// appear steps); the others show over it and leave it as it is.
enum class ModalPresentationStyle { Automatic, FullScreen, CurrentContext };

enum class StatusBarStyle { Default, LightContent, DarkContent };

// One screen. Its view is built on first use by loadView() (a plain view of
// the screen's size unless overridden), then viewDidLoad() runs once. The
// appear/disappear hooks run as it is shown and taken away by a window, a
// navigation controller or a presentation.
class ViewController : public Responder {
public:
    ViewController();
    ~ViewController() override;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    std::shared_ptr<ViewController> sharedController() {
        return std::static_pointer_cast<ViewController>(shared_from_this());
    }

    // The root view, loaded on first call.
    View* view();
    std::shared_ptr<View> viewShared();
    bool isViewLoaded() const { return view_ != nullptr; }
    void loadViewIfNeeded();
    // For loadView(): installs the root view.
    void setView(std::shared_ptr<View> view);

    // Hooks.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    virtual void viewDidLayoutSubviews() {}
    virtual StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::Default; }

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }

    // Containment.
    ViewController* parent() const { return parent_; }
    // The nearest navigation controller holding this screen, if any.
    NavigationController* navigationController() const;
    Storyboard* storyboard() const { return storyboard_; }

    // Modal presentation.
    ModalPresentationStyle modalPresentationStyle() const { return modalStyle_; }
    void setModalPresentationStyle(ModalPresentationStyle style) { modalStyle_ = style; }
    ViewController* presentingViewController() const;
    ViewController* presentedViewController() const { return presented_.get(); }
    // Shows `controller` over the window (covering it). `completion` runs
    // once it is on screen, on a later turn of the main queue.
    void present(std::shared_ptr<ViewController> controller, bool animated,
                 std::function<void()> completion = {});
    // Takes away what this screen presents or, when it presents nothing,
    // this screen itself. `completion` runs after it has gone.
    void dismiss(bool animated, std::function<void()> completion = {});
    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }

    // Appearance, driven by windows, containers and presentations: the
    // hooks of this screen run, then those of its shown children.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    bool isVisible() const { return appearance_ == Appearance::Appeared; }

    Responder* nextResponder() const override;
    Window* responderWindow() const override;

protected:
    // Containers name the children whose appearance follows theirs.
    virtual std::vector<ViewController*> appearanceChildren() const { return {}; }
    // Presentations take this much time when animated.
    static constexpr double kTransitionDuration = 0.3;
    // Whether presenting this screen takes its presenter away (runs the
    // presenter's disappear steps, and its appear steps on dismissal).
    virtual bool takesPresenterAway() const;
    // Presented screens slide up from the bottom unless they fade in.
    virtual bool fadesWhenPresented() const { return false; }

private:
    friend class Storyboard;
    friend class NavigationController;
    void setParent(ViewController* parent) { parent_ = parent; }
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };

    std::shared_ptr<View> view_;
    std::string title_;
    ViewController* parent_ = nullptr;
    Storyboard* storyboard_ = nullptr;
    ModalPresentationStyle modalStyle_ = ModalPresentationStyle::Automatic;
    std::shared_ptr<ViewController> presented_;
    ViewController* presenting_ = nullptr;
    Appearance appearance_ = Appearance::Disappeared;
    bool transitionAnimated_ = false;
    bool beingPresented_ = false;
    bool beingDismissed_ = false;
};

} // namespace lumora::ui
